#include "database/values/accounts/account_money_style.h"

namespace pv {

MoneyStyle MoneyStyle::pending() {
  MoneyStyle style;
  style.kind = Kind::pending;
  return style;
}

QString MoneyStyle::format(const Decimal& amount) const {
  if (isPending()) return {};
  return formatAmount(amount, decimalPlaces, marks, symbol);
}

QString MoneyStyle::toString() const {
  if (isPending()) return QStringLiteral("MoneyStyle.pending");
  const QString sample = groupedInt(1234, marks) + marks.decimal + QStringLiteral("56");
  return QStringLiteral("MoneyStyle(%1, %2, %3, %4)").arg(code, symbol).arg(decimalPlaces).arg(sample);
}

}  // namespace pv
