#include "ui/calculators/frame/calc_keys_formatter.h"

#include <QLineEdit>

#include <algorithm>

namespace pv {
namespace {

QString cleaned(QStringView text) {
  QString kept;
  kept.reserve(text.size());
  for (const QChar c : text) {
    if (isCalcKey(c)) kept.append(c);
  }
  return kept;
}

}  // namespace

bool isCalcKey(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || u == u'.' || u == u',' || u == u'+' || u == u'-' || u == u'\u2212' ||
         u == u' ';
}

std::optional<CalcEditValue> calcKeysEdit(const CalcEditValue& old, const CalcEditValue& next) {
  const QString& before = old.text;
  const QString& after = next.text;
  if (std::all_of(after.begin(), after.end(), isCalcKey)) return next;

  qsizetype prefix = 0;
  const qsizetype shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const QStringView inserted = QStringView(after).mid(prefix, after.size() - prefix - suffix);
  if (!inserted.isEmpty() && std::none_of(inserted.begin(), inserted.end(), isCalcKey)) return std::nullopt;

  const qsizetype caret = next.extent < 0 ? after.size() : std::min<qsizetype>(next.extent, after.size());
  const int at = static_cast<int>(cleaned(QStringView(after).left(caret)).size());
  return CalcEditValue{cleaned(after), at, at};
}

CalcKeysFormatter::CalcKeysFormatter(QLineEdit* field) : QValidator(field), field_(field) {
  remember();
  connect(field, &QLineEdit::textChanged, this, &CalcKeysFormatter::remember);
  connect(field, &QLineEdit::cursorPositionChanged, this, &CalcKeysFormatter::remember);
  connect(field, &QLineEdit::selectionChanged, this, &CalcKeysFormatter::remember);
}

void CalcKeysFormatter::remember() {
  const int cursor = field_->cursorPosition();
  int base = cursor;
  if (field_->hasSelectedText()) {
    const int start = field_->selectionStart();
    base = start == cursor ? start + field_->selectionLength() : start;
  }
  last_ = {field_->text(), base, cursor};
}

QValidator::State CalcKeysFormatter::validate(QString& input, int& pos) const {
  // The field's signals follow the change, so last_ is still what it held.
  const std::optional<CalcEditValue> result = calcKeysEdit(last_, {input, pos, pos});
  if (!result) return Invalid;
  input = result->text;
  pos = result->extent;
  return Acceptable;
}

}  // namespace pv
