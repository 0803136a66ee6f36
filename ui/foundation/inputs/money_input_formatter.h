// The keystroke and paste filter of amount fields: only the characters an
// amount (and, where allowed, a calculation or an amount formula) can hold
// are kept. Structure is not checked; validation judges '1.2.3'. Pure apart
// from attachTo, which is UI thread only.
#pragma once

#include <QString>

class QLineEdit;

namespace pv {

// A field's text and selection; offsets count UTF-16 code units, and -1 at
// either end marks no selection.
struct TextEditingValue {
  QString text{};
  int selectionBase = -1;
  int selectionExtent = -1;

  [[nodiscard]] bool hasValidSelection() const noexcept { return selectionBase >= 0 && selectionExtent >= 0; }
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

class MoneyInputFormatter {
 public:
  bool allowNegative = false;    // a leading minus sign
  bool allowArithmetic = false;  // + - * / ( ) anywhere, but no leading +
  bool allowFormulas = false;    // letters, ";" and quoted account names

  // The text with every character the field does not take dropped, each
  // minus sign written "-".
  [[nodiscard]] QString clean(const QString& text) const;
  // The value to keep after an edit from `oldValue` to `newValue`: the edit
  // itself when nothing is dropped, the old value when the edit only
  // inserted dropped characters, else the cleaned text with each selection
  // end after the same kept characters.
  [[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                                  const TextEditingValue& newValue) const;

  // Filters every user edit of `field` from now on; the filter lives as long
  // as the field.
  void attachTo(QLineEdit& field) const;
};

}  // namespace pv
