#include "split/state/split_number_marks.h"

#include <algorithm>

#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/amount_parsing.h"

namespace pv {

SplitNumberMarks SplitNumberMarks::of(const NumberMarks& marks) {
  SplitNumberMarks made{.marks = marks, .parser = {}};
  if (marks.decimal == u",") {
    made.parser = [marks](const QString& text) -> std::optional<Decimal> { return parseAmount(text, marks); };
  }
  return made;
}

std::optional<Decimal> SplitNumberMarks::amount(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (parser) return parser(trimmed);
  return Decimal::parse(QStringView(QString(trimmed).replace(u',', u'.')));
}

QString SplitNumberMarks::prefill(const Decimal& amount) const { return amountEntryText(amount, marks); }

const ComputedProvider<SplitNumberMarks> splitNumberMarksProvider(
    QStringLiteral("splitNumberMarksProvider"),
    [](Ref& ref) { return SplitNumberMarks::of(ref.watch(numberMarksProvider)); });

QString formatSplitAmount(const Decimal& amount, const QString& currency, const NumberMarks& marks,
                          int minorUnitDigits) {
  const QString digits = amount.toFixed(std::max(minorUnitDigits, amount.scale()));
  return withDecimalMark(digits, marks) + u' ' + currency;
}

}  // namespace pv
