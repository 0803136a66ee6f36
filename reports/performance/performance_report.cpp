#include "reports/performance/performance_report.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/enums.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "reports/conversion/base_converter.h"

namespace pv {

PerformanceReport performanceReport(const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                    std::span<const qint64> accountIds, BaseConverter& converter,
                                    const std::map<qint64, Decimal>& latestPrices,
                                    std::span<const Investment> investments, const std::optional<DateRange>& range,
                                    std::span<const InvestmentTransaction> transactions) {
  const std::set<qint64> inReport(accountIds.begin(), accountIds.end());
  std::unordered_map<qint64, std::vector<const InvestmentTransaction*>> byInvestment;
  for (const InvestmentTransaction& t : transactions) {
    if (t.deletedAt || !inReport.contains(t.accountId)) continue;
    if (range && (t.date < range->start() || t.date > range->end())) continue;
    byInvestment[t.investmentId].push_back(&t);
  }

  PerformanceReport report;
  for (const Investment& investment : investments) {
    if (investment.deletedAt) continue;
    const auto found = byInvestment.find(investment.id);
    if (found == byInvestment.end()) continue;
    std::vector<const InvestmentTransaction*>& trades = found->second;
    std::stable_sort(trades.begin(), trades.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    std::vector<PerformanceEntry> entries;
    entries.reserve(trades.size());
    for (const InvestmentTransaction* t : trades) {
      entries.push_back({fromCode<InvestmentTransactionType>(static_cast<int>(t->type)), t->count, t->price,
                         t->commission, t->dividend});
    }
    PerformanceRow row;
    row.name = investment.name;
    row.symbol = investment.symbol;
    row.currencyId = investment.currencyId;
    if (!row.currencyId) {
      const auto account = accountCurrencies.find(trades.front()->accountId);
      if (account != accountCurrencies.end()) row.currencyId = account->second;
    }
    const auto price = latestPrices.find(investment.id);
    row.price = price != latestPrices.end() ? price->second : Decimal();
    row.performance = performanceByInvestments(row.price, entries);
    report.rows.push_back(std::move(row));
  }
  std::stable_sort(report.rows.begin(), report.rows.end(), [](const PerformanceRow& a, const PerformanceRow& b) {
    const int byName = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    if (byName != 0) return byName < 0;
    return QString::compare(a.symbol, b.symbol, Qt::CaseInsensitive) < 0;
  });

  if (report.rows.empty()) return report;
  const std::optional<qint64> first = report.rows.front().currencyId;
  const bool oneCurrency = std::all_of(report.rows.begin(), report.rows.end(),
                                       [&first](const PerformanceRow& row) { return row.currencyId == first; });
  std::vector<InvestmentPerformance> performances;
  performances.reserve(report.rows.size());
  if (oneCurrency) {
    for (const PerformanceRow& row : report.rows) performances.push_back(row.performance);
    report.total = InvestmentPerformance::total(performances);
    report.currencyId = first;
  } else if (const std::optional<qint64> base = converter.baseCurrencyId()) {
    for (const PerformanceRow& row : report.rows) {
      performances.push_back(_converted(row.performance, [&](const Decimal& amount) {
        return converter.toBaseFromCurrency(amount, row.currencyId);
      }));
    }
    report.total = InvestmentPerformance::total(performances);
    report.currencyId = base;
    report.fallbackCurrencyIds = converter.fallbackCurrencies();
  }
  return report;
}

}  // namespace pv
