#include "ui/foundation/inputs/money_input_formatter.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>

namespace pv {

namespace {

constexpr char32_t kMinusSign = 0x2212;

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

TextEditingValue valueOf(const QLineEdit& field) {
  if (field.hasSelectedText()) {
    const int start = field.selectionStart();
    const int end = field.selectionEnd();
    // The cursor sits at the moving end of a selection.
    if (field.cursorPosition() == start) return {field.text(), end, start};
    return {field.text(), start, end};
  }
  return {field.text(), field.cursorPosition(), field.cursorPosition()};
}

void showEditingValue(QLineEdit& field, const TextEditingValue& value) {
  if (field.text() != value.text) field.setText(value.text);
  if (!value.hasValidSelection()) return;
  if (value.selectionBase == value.selectionExtent) {
    field.setCursorPosition(value.selectionExtent);
  } else {
    field.setSelection(value.selectionBase, value.selectionExtent - value.selectionBase);
  }
}

// Follows one field: remembers the value before each user edit and puts
// the filtered one back.
class MoneyInputFilter final : public QObject {
 public:
  MoneyInputFilter(MoneyInputFormatter formatter, QLineEdit& field)
      : QObject(&field), formatter_(formatter), field_(field), last_(valueOf(field)) {
    // textEdited comes before the edit's cursor and selection signals, so
    // `last_` still holds the value before the edit when it arrives.
    connect(&field, &QLineEdit::textEdited, this, [this] { filter(); });
    connect(&field, &QLineEdit::cursorPositionChanged, this, [this] { remember(); });
    connect(&field, &QLineEdit::selectionChanged, this, [this] { remember(); });
    connect(&field, &QLineEdit::textChanged, this, [this] { remember(); });
  }

 private:
  void remember() {
    if (!filtering_) last_ = valueOf(field_);
  }
  void filter() {
    const TextEditingValue kept = formatter_.formatEditUpdate(last_, valueOf(field_));
    filtering_ = true;
    showEditingValue(field_, kept);
    filtering_ = false;
    last_ = kept;
  }

  MoneyInputFormatter formatter_;
  QLineEdit& field_;
  TextEditingValue last_;
  bool filtering_ = false;
};

}  // namespace

QString MoneyInputFormatter::clean(const QString& text) const {
  QString kept;
  kept.reserve(text.size());
  bool quoteOpen = false;
  const auto keep = [&kept](char32_t c) { kept.append(QString::fromUcs4(&c, 1)); };
  for (const char32_t c : text.toUcs4()) {
    if (allowFormulas && quoteOpen) {
      if (c == U'"') {
        quoteOpen = false;
        keep(c);
      } else if (c > 31 && c != 127) {
        keep(c);
      }
      continue;
    }
    if (allowFormulas && c == U'"') {
      quoteOpen = true;
      keep(c);
      continue;
    }
    if (allowFormulas && (isAsciiLetter(c) || c == U';')) {
      keep(c);
      continue;
    }
    if ((c >= U'0' && c <= U'9') || c == U'.' || c == U',') {
      keep(c);
      continue;
    }
    const bool minus = c == U'-' || c == kMinusSign;
    if (allowArithmetic) {
      if (minus) {
        keep(U'-');
      } else if (c == U'*' || c == U'/' || c == U'(' || c == U')' || (c == U'+' && !kept.isEmpty())) {
        keep(c);
      }
      continue;
    }
    if (allowNegative && minus && kept.isEmpty()) keep(U'-');
  }
  return kept;
}

TextEditingValue MoneyInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                       const TextEditingValue& newValue) const {
  const QString cleaned = clean(newValue.text);
  if (cleaned == newValue.text) return newValue;
  if (cleaned == oldValue.text && newValue.text.size() > oldValue.text.size()) return oldValue;
  TextEditingValue result{cleaned, -1, -1};
  if (newValue.hasValidSelection()) {
    const auto moved = [&](int offset) {
      return static_cast<int>(clean(newValue.text.left(std::min<qsizetype>(offset, newValue.text.size()))).size());
    };
    result.selectionBase = moved(newValue.selectionBase);
    result.selectionExtent = moved(newValue.selectionExtent);
  }
  return result;
}

void MoneyInputFormatter::attachTo(QLineEdit& field) const { new MoneyInputFilter(*this, field); }

}  // namespace pv
