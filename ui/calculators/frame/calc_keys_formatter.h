// The key filter of the calculators' input fields: digits, ".", ",", "+",
// "-", "−" (U+2212) and the space pass; a change that inserts none of them
// is refused, any other change keeps only those characters. UI thread for
// the validator; the filter itself is pure.
#pragma once

#include <QValidator>

#include <optional>

class QLineEdit;

namespace pv {

// A field's text with its selection; a negative extent is no selection.
struct CalcEditValue {
  QString text;
  int base = -1;
  int extent = -1;

  friend bool operator==(const CalcEditValue&, const CalcEditValue&) = default;
};

[[nodiscard]] bool isCalcKey(QChar c);

// What the field holds after `next` replaced `old`: `next` itself when it
// is clean, none when the change is refused (`old` stays), else the
// cleaned text with the caret after the cleaned part before `next`'s caret.
[[nodiscard]] std::optional<CalcEditValue> calcKeysEdit(const CalcEditValue& old, const CalcEditValue& next);

// The filter on a line edit. A validator sees only the new text, so the
// field's last accepted text and selection are kept here, followed through
// the field's signals.
class CalcKeysFormatter final : public QValidator {
 public:
  explicit CalcKeysFormatter(QLineEdit* field);

  State validate(QString& input, int& pos) const override;

 private:
  void remember();

  QLineEdit* field_;
  CalcEditValue last_;
};

}  // namespace pv
