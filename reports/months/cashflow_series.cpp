#include "reports/months/cashflow_series.h"

#include "core/period.h"
#include "database/tables/transactions_table.h"
#include "reports/totals/allocation.h"

namespace pv {

bool monthlyCashflow(const DateRange& range) { return range.numberOfMonths() > 2; }

std::vector<CashflowPoint> cashflowSeries(TransactionRows transactions,
                                          std::span<const LedgerSplit> splitLines, const DateRange& range,
                                          BaseConverter& converter, const CashflowOptions& options) {
  return cashflowSeriesGrouped(transactions, groupSplits(splitLines), range, converter, options);
}

std::vector<CashflowPoint> cashflowSeriesGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                                 const DateRange& range, BaseConverter& converter,
                                                 const CashflowOptions& options) {
  const bool monthly = monthlyCashflow(range);
  const std::vector<QDate> starts = _bucketStarts(range, monthly);
  const QDate first = starts.empty() ? QDate() : starts.front();
  std::vector<Decimal> amounts(starts.size());
  const TransferSides* sides = options.transfers ? &*options.transfers : nullptr;
  BucketFinder bucketOf(first, monthly, starts.size());
  forEachAlloc(transactions, splitLines, converter, sides, [&](const Alloc& alloc) {
    if (const auto b = bucketOf(alloc.date)) {
      if (alloc.isIncome) {
        amounts[*b] += alloc.amount;
      } else {
        amounts[*b] -= alloc.amount;
      }
    }
  });
  std::vector<CashflowPoint> points;
  points.reserve(starts.size());
  Decimal running = options.opening.value_or(Decimal());
  for (std::size_t b = 0; b < starts.size(); ++b) {
    running += amounts[b];
    points.push_back(CashflowPoint{starts[b], _label(starts[b], monthly, options.dayLabel), amounts[b], running});
  }
  return points;
}

void DayCounts::add(QDate day) {
  const auto [found, added] = index_.try_emplace(day.toJulianDay(), entries_.size());
  if (added) {
    entries_.emplace_back(day, 1);
  } else {
    ++entries_[found->second].second;
  }
}

int DayCounts::value(QDate day) const {
  const auto found = index_.find(day.toJulianDay());
  return found == index_.end() ? 0 : entries_[found->second].second;
}

DayCounts transactionCountsByDay(TransactionRows transactions, const DateRange& range,
                                 const std::optional<TransferSides>& sides) {
  DayCounts counts;
  for (const LedgerTransaction& transaction : transactions) {
    if (transactionTypeOf(transaction) == TransactionType::transfer &&
        !(sides && (sides->inside(transaction.accountId) || sides->inside(transaction.transferAccountId)))) {
      continue;
    }
    if (transaction.date.isValid() && range.contains(transaction.date)) counts.add(transaction.date);
  }
  return counts;
}

}  // namespace pv
