#include "ui/portfolio/trade_currency.h"

#include "database/tables/investment_transactions_table.h"

namespace pv {

std::optional<qint64> tradeCurrency(const InvestmentTransaction& trade,
                                    const std::map<qint64, std::optional<qint64>>& investmentCurrencies,
                                    const std::map<qint64, std::optional<qint64>>& accountCurrencies) {
  std::optional<qint64> currency;
  if (const auto found = investmentCurrencies.find(trade.investmentId); found != investmentCurrencies.end()) {
    currency = found->second;
  }
  if (!currency) {
    if (const auto account = accountCurrencies.find(trade.accountId); account != accountCurrencies.end()) {
      currency = account->second;
    }
  }
  return currency;
}

}  // namespace pv
