#include "schedule/home/chunk_sums.h"

#include <algorithm>

#include "reports/budgets/category_budget_figures.h"
#include "reports/filtering/transaction_rows.h"
#include "reports/months/month_buckets.h"
#include "reports/totals/allocation.h"
#include "schedule/home/activity_figures.h"
#include "schedule/home/dashboard_snapshot.h"

namespace pv::dashboard_sums {
namespace {

bool allZero(const std::vector<Decimal>& sums) {
  return std::all_of(sums.begin(), sums.end(), [](const Decimal& sum) { return sum.isZero(); });
}

ReportFilterCriteria withoutTransfers(PeriodType period) {
  ReportFilterCriteria criteria{.period = Period(period)};
  criteria.includeTransfers = false;
  criteria.includeClosedAccounts = true;
  return criteria;
}

}  // namespace

bool sameRates(std::span<const FxRate> a, std::span<const FxRate> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FxRate& x, const FxRate& y) {
    return x.fromCurrencyId == y.fromCurrencyId && x.toCurrencyId == y.toCurrencyId && x.rate == y.rate &&
           x.date == y.date && x.manual == y.manual;
  });
}

Context contextOf(const DashboardSnapshot& snapshot, QDate today) {
  Context context;
  context.accounts.reserve(snapshot.accounts.size());
  for (const Account& account : snapshot.accounts) context.accounts.emplace_back(account.id, account.currencyId);
  context.baseCurrencyId = snapshot.baseCurrencyId;
  context.noCurrencyId = snapshot.noCurrencyId;
  context.rates = snapshot.rates;
  context.sameCurrency = snapshot.sameCurrency;
  context.today = today;
  context.splits = snapshot.splits;
  context.buyAndSellCash = snapshot.buyAndSellCash;
  return context;
}

Reading::Reading(const DashboardSnapshot& snapshot, const Context& context)
    : scope(snapshot.accounts),
      places(accountSlotsOf(snapshot.accounts)),
      converter(BaseConverter::forAccounts(snapshot.accounts, snapshot.baseCurrencyId, snapshot.noCurrencyId,
                                           snapshot.rates, snapshot.sameCurrency)),
      splitLines(groupSplits(*context.splits)),
      transferLines(*context.splits),
      monthCriteria(withoutTransfers(PeriodType::currentMonth)),
      twelveCriteria(withoutTransfers(PeriodType::last12Months)),
      monthFilter(monthCriteria, context.today, {.buyAndSellCash = context.buyAndSellCash.get()}),
      twelveFilter(twelveCriteria, context.today, {.buyAndSellCash = context.buyAndSellCash.get()}),
      twelveRange(Period(PeriodType::last12Months).resolve(context.today)),
      monthly(monthlyCashflow(twelveRange)),
      starts(_bucketStarts(twelveRange, monthly)),
      accountCount(snapshot.accounts.size()) {}

bool newerFirst(const LedgerTransaction& a, const LedgerTransaction& b) {
  if (a.date != b.date) return a.date > b.date;
  return a.id > b.id;
}

std::vector<const LedgerTransaction*> ofBudgetAccounts(const Chunk& rows, const Reading& reading) {
  std::vector<const LedgerTransaction*> kept;
  for (const LedgerTransaction& row : rows) {
    if (reading.scope.has(row.accountId)) kept.push_back(&row);
  }
  return kept;
}

ActualAmounts windowActuals(std::span<const LedgerTransaction* const> ofAccounts, const DateRange& window,
                            const Reading& reading) {
  ActualAmounts actuals;
  // Its own converter: what it takes one to one is not among the page's.
  BaseConverter converter = reading.converter;
  addWindowActuals(TransactionRows(ofAccounts), window, reading.splitLines, converter, actuals);
  return actuals;
}

ChunkSums sumsOf(const ChunkPointer& chunk, const Reading& reading, std::span<const DateRange> windows) {
  ChunkSums sums;
  sums.rows = chunk;
  const Chunk& rows = *chunk;

  sums.nets.resize(reading.accountCount);
  addAccountNets(reading.places, rows, reading.transferLines, sums.nets);
  if (allZero(sums.nets)) sums.nets.clear();

  std::vector<const LedgerTransaction*> month;
  std::vector<const LedgerTransaction*> twelve;
  const auto newer = [&rows](std::uint32_t a, std::uint32_t b) {
    if (newerFirst(rows[a], rows[b])) return true;
    if (newerFirst(rows[b], rows[a])) return false;
    return a < b;
  };
  for (std::uint32_t at = 0; at < rows.size(); ++at) {
    const LedgerTransaction& row = rows[at];
    if (!reading.scope.holds(row)) continue;
    if (sums.newest.size() < kRecentRows || newer(at, sums.newest.back())) {
      sums.newest.insert(std::upper_bound(sums.newest.begin(), sums.newest.end(), at, newer), at);
      if (sums.newest.size() > kRecentRows) sums.newest.pop_back();
    }
    if (reading.monthFilter.keeps(row)) {
      month.push_back(&row);
      sums.thisMonth.push_back(row.id);
    }
    if (reading.twelveFilter.keeps(row)) twelve.push_back(&row);
  }

  BaseConverter monthConverter = reading.converter;
  forEachAlloc(TransactionRows(std::span<const LedgerTransaction* const>(month)), reading.splitLines, monthConverter,
               nullptr, [&sums](const Alloc& alloc) { (alloc.isIncome ? sums.income : sums.expense) += alloc.amount; });
  sums.monthFallbacks = monthConverter.fallbackCurrencies();

  if (!twelve.empty()) {
    BaseConverter twelveConverter = reading.converter;
    sums.twelve.resize(reading.starts.size());
    BucketFinder bucketOf(reading.starts.empty() ? QDate() : reading.starts.front(), reading.monthly,
                          reading.starts.size());
    forEachAlloc(TransactionRows(std::span<const LedgerTransaction* const>(twelve)), reading.splitLines,
                 twelveConverter, nullptr, [&](const Alloc& alloc) {
                   if (const auto bucket = bucketOf(alloc.date)) {
                     if (alloc.isIncome) {
                       sums.twelve[*bucket] += alloc.amount;
                     } else {
                       sums.twelve[*bucket] -= alloc.amount;
                     }
                   }
                 });
    sums.twelveFallbacks = twelveConverter.fallbackCurrencies();
    if (allZero(sums.twelve)) sums.twelve.clear();
  }

  if (!windows.empty()) {
    const std::vector<const LedgerTransaction*> ofAccounts = ofBudgetAccounts(rows, reading);
    for (const DateRange& window : windows) {
      sums.windows.push_back({window, windowActuals(ofAccounts, window, reading)});
    }
  }
  return sums;
}

}  // namespace pv::dashboard_sums
