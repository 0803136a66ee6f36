#include "investments/holdings_calc.h"

#include <limits>
#include <unordered_map>
#include <utility>

#include "core/investment_calc.h"
#include "core/rational.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"

namespace pv {
namespace {

template <class E>
E codeOr(qint64 stored, E fallback) {
  const bool fits = stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max();
  return fits ? fromCodeOr<E>(static_cast<int>(stored), fallback) : fallback;
}

InvestmentEvent eventOf(const InvestmentTransaction& trade) {
  return InvestmentEvent{.date = trade.date,
                         .type = codeOr(trade.type, InvestmentTransactionType::buy),
                         .count = trade.count,
                         .price = trade.price,
                         .commission = trade.commission,
                         .paid = std::nullopt};
}

double percentOf(const Decimal& part, const Decimal& whole) {
  if (whole.isZero()) return 0.0;
  return (part / whole).toDouble() * 100.0;
}

}  // namespace

Decimal HoldingRow::totalValue() const { return price ? shares * *price : costBasis; }

double HoldingRow::gainPercent() const { return percentOf(gain(), costBasis); }

Decimal HoldingRow::dayChangeValue() const { return price && change ? shares * *change : Decimal(); }

double HoldingRow::dayChangePercent() const {
  if (!price || !change) return 0.0;
  return percentOf(*change, *price - *change);
}

std::vector<HoldingRow> computeHoldings(std::span<const Investment> investments,
                                        std::span<const InvestmentTransaction> transactions,
                                        const std::map<qint64, InvestmentPrice>& latestPrices,
                                        const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                        const std::map<qint64, Decimal>& cashAmounts,
                                        const ProviderNameOf& providerName) {
  std::unordered_map<qint64, std::vector<const InvestmentTransaction*>> byInvestment;
  for (const InvestmentTransaction& trade : transactions) byInvestment[trade.investmentId].push_back(&trade);
  static const std::vector<const InvestmentTransaction*> none;

  std::vector<HoldingRow> rows;
  rows.reserve(investments.size());
  for (const Investment& investment : investments) {
    const auto found = byInvestment.find(investment.id);
    const std::vector<const InvestmentTransaction*>& trades = found == byInvestment.end() ? none : found->second;

    HoldingRow row;
    row.investmentId = investment.id;
    row.symbol = investment.symbol;
    row.name = investment.name;
    row.type = codeOr(investment.type, InvestmentType::other);
    row.exchange = investment.exchange;
    row.linkSite = investment.linkSite;
    row.hasTransactions = !trades.empty();
    if (providerName) row.providerName = providerName(investment.quoteProvider);

    std::vector<InvestmentEvent> all;
    all.reserve(trades.size());
    // Accounts in the order first met, each with its events and buys' cash.
    std::vector<std::pair<qint64, std::vector<InvestmentEvent>>> perAccount;
    std::unordered_map<qint64, std::size_t> slotOf;
    for (const InvestmentTransaction* trade : trades) {
      all.push_back(eventOf(*trade));
      const auto [slot, added] = slotOf.emplace(trade->accountId, perAccount.size());
      if (added) perAccount.emplace_back(trade->accountId, std::vector<InvestmentEvent>());
      InvestmentEvent event = eventOf(*trade);
      if (event.type == InvestmentTransactionType::buy) {
        if (const auto paid = cashAmounts.find(trade->id); paid != cashAmounts.end()) event.paid = paid->second;
      }
      perAccount[slot->second].second.push_back(std::move(event));
    }
    const FifoHolding held = fifoHolding(all);
    row.shares = held.shares;
    row.costBasis = held.heldCost;
    for (const auto& [accountId, events] : perAccount) {
      const FifoHolding inAccount = fifoHolding(events);
      if (inAccount.shares.signum() > 0) row.accountCosts.emplace(accountId, inAccount.paidCost);
    }

    if (const auto latest = latestPrices.find(investment.id); latest != latestPrices.end()) {
      row.price = latest->second.price;
      row.change = latest->second.change;
      row.priceDate = latest->second.date;
    }
    if (!trades.empty()) row.accountId = trades.front()->accountId;
    row.currencyId = investment.currencyId;
    if (!row.currencyId && row.accountId) {
      if (const auto currency = accountCurrencies.find(*row.accountId); currency != accountCurrencies.end()) {
        row.currencyId = currency->second;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace pv
