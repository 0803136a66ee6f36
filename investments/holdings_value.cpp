#include "investments/holdings_value.h"

#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/enums.h"
#include "core/investment_calc.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"

namespace pv {
namespace {

// The last day whose start is not after the moment: a stored day is after
// the moment exactly when it is later than this one. Found once, as the
// local start of every day costs a time-zone lookup.
QDate lastDayOf(const QDateTime& moment) { return moment.toLocalTime().date(); }

// A stored code outside the known ones (or outside int) reads as a buy.
InvestmentTransactionType typeOf(qint64 stored) {
  const bool fits = stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max();
  return fits ? fromCode<InvestmentTransactionType>(static_cast<int>(stored)) : InvestmentTransactionType::buy;
}

// An account's investments with their events, in the order first named.
struct AccountHoldings {
  const Account* account = nullptr;
  std::vector<std::pair<const Investment*, std::vector<InvestmentEvent>>> investments{};
  std::unordered_map<qint64, std::size_t> slotOf{};  // investment id to its place above
};

}  // namespace

InvestmentPriceLookup priceAsOf(std::span<const InvestmentPrice> prices, const QDateTime& moment) {
  struct Kept {
    const InvestmentPrice* latest = nullptr;
    const InvestmentPrice* onOrBefore = nullptr;
  };
  const QDate lastDay = lastDayOf(moment);
  std::unordered_map<qint64, Kept> kept;
  for (const InvestmentPrice& record : prices) {
    Kept& k = kept[record.investmentId];
    if (k.latest == nullptr || record.date > k.latest->date) k.latest = &record;
    if (record.date <= lastDay && (k.onOrBefore == nullptr || record.date > k.onOrBefore->date)) {
      k.onOrBefore = &record;
    }
  }
  InvestmentPriceLookup out;
  for (const auto& [investmentId, k] : kept) {
    out.emplace(investmentId, (k.onOrBefore != nullptr ? k.onOrBefore : k.latest)->price);
  }
  return out;
}

std::map<qint64, Decimal> holdingsValueByAccount(std::span<const Account> accounts,
                                                 std::optional<qint64> defaultCurrencyId,
                                                 const std::map<qint64, Decimal>& cashPaid,
                                                 std::span<const Investment> investments,
                                                 std::optional<qint64> usDollarCurrencyId,
                                                 const InvestmentPriceLookup& prices, std::span<const FxRate> rates,
                                                 const SameCurrencyIds& sameCurrency,
                                                 std::span<const InvestmentTransaction> trades,
                                                 const std::optional<QDateTime>& asOf) {
  const std::vector<FxRate> canonical = canonicalRates(rates, sameCurrency);
  std::unordered_map<qint64, const Investment*> investmentById;
  investmentById.reserve(investments.size());
  for (const Investment& investment : investments) investmentById.emplace(investment.id, &investment);
  std::unordered_map<qint64, const Account*> accountById;
  accountById.reserve(accounts.size());
  for (const Account& account : accounts) accountById.emplace(account.id, &account);

  const std::optional<QDate> lastDay = asOf ? std::optional<QDate>(lastDayOf(*asOf)) : std::nullopt;
  std::vector<AccountHoldings> held;  // in the order the trades first name the accounts
  std::unordered_map<qint64, std::size_t> heldSlot;
  for (const InvestmentTransaction& trade : trades) {
    const auto account = accountById.find(trade.accountId);
    const auto investment = investmentById.find(trade.investmentId);
    if (account == accountById.end() || investment == investmentById.end()) continue;
    if (lastDay && !(trade.date <= *lastDay)) continue;
    const auto [slot, added] = heldSlot.emplace(trade.accountId, held.size());
    if (added) held.push_back(AccountHoldings{.account = account->second});
    AccountHoldings& holdings = held[slot->second];
    const auto [place, first] = holdings.slotOf.emplace(trade.investmentId, holdings.investments.size());
    if (first) holdings.investments.emplace_back(investment->second, std::vector<InvestmentEvent>());

    InvestmentEvent event{.date = trade.date,
                          .type = typeOf(trade.type),
                          .count = trade.count,
                          .price = trade.price,
                          .commission = trade.commission,
                          .paid = std::nullopt};
    if (event.type == InvestmentTransactionType::buy) {
      if (const auto paid = cashPaid.find(trade.id); paid != cashPaid.end()) event.paid = paid->second;
    }
    holdings.investments[place->second].second.push_back(std::move(event));
  }

  std::map<qint64, Decimal> out;
  for (const AccountHoldings& holdings : held) {
    const std::optional<qint64> accountCurrency = effectiveAccountCurrencyId(
        holdings.account->currencyId, defaultCurrencyId, usDollarCurrencyId, sameCurrency);
    Decimal sum;
    bool valued = false;
    for (const auto& [investment, events] : holdings.investments) {
      const FifoHolding holding = fifoHolding(events);
      if (holding.shares.signum() <= 0) continue;
      const auto price = prices.find(investment->id);
      Decimal value = price != prices.end() ? holding.shares * price->second : holding.heldCost;
      const std::optional<qint64> investmentCurrency =
          effectiveSecurityCurrencyId(holdings.account->currencyId, defaultCurrencyId, usDollarCurrencyId,
                                      sameCurrency, investment->currencyId);
      if (investmentCurrency && accountCurrency && *investmentCurrency != *accountCurrency) {
        const FxLookup lookup = findRateDetailed(canonical, *investmentCurrency, *accountCurrency);
        value = lookup.source == FxRateSource::fallback ? holding.paidCost : value * lookup.rate;
      }
      sum += value;
      valued = true;
    }
    if (valued) out.insert_or_assign(holdings.account->id, std::move(sum));
  }
  return out;
}

}  // namespace pv
