#include "database/schema/cash_leg_comment.h"

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

std::optional<QString> cashLegComment(InvestmentTransactionType type, const Decimal& count, const QString& symbol) {
  const QString name = symbol.isEmpty() ? QStringLiteral("investment") : symbol;
  const auto dashed = [&name](const char16_t* kind) { return QString::fromUtf16(kind) + QStringLiteral(" — ") + name; };
  switch (type) {
    case InvestmentTransactionType::buy:
      return QStringLiteral("Buy ") + count.toString() + QLatin1Char(' ') + name;
    case InvestmentTransactionType::sell:
      return QStringLiteral("Sell ") + count.toString() + QLatin1Char(' ') + name;
    case InvestmentTransactionType::dividend:
      return dashed(u"Dividend");
    case InvestmentTransactionType::reinvest:
      return dashed(u"Reinvested dividend");
    case InvestmentTransactionType::shortTermCapitalGain:
      return dashed(u"Short-term capital gain");
    case InvestmentTransactionType::longTermCapitalGain:
      return dashed(u"Long-term capital gain");
    case InvestmentTransactionType::reinvestShortTermCapitalGain:
      return dashed(u"Reinvested short-term capital gain");
    case InvestmentTransactionType::reinvestLongTermCapitalGain:
      return dashed(u"Reinvested long-term capital gain");
    case InvestmentTransactionType::add:
    case InvestmentTransactionType::remove:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace pv
