// The cash-flow series (net money per month or per day with a running
// balance) and the number of transactions per day. Exact decimals in the
// base currency. Pure and synchronous; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/months/month_buckets.h"

namespace pv {

class BaseConverter;

struct CashflowPoint {
  QDate date;  // the bucket start
  QString label;
  Decimal amount;   // money in minus money out
  Decimal opening;  // the running balance after this bucket

  friend bool operator==(const CashflowPoint&, const CashflowPoint&) = default;
};

struct CashflowOptions {
  DayLabel dayLabel{};                          // unset: the month/day form
  std::optional<Decimal> opening{};             // none: zero
  std::optional<TransferSides> transfers{};     // none: transfers count nothing
};

// Whether the series over `range` is monthly: when the range touches more
// than two months.
[[nodiscard]] bool monthlyCashflow(const DateRange& range);

// One point per bucket of the range, empty buckets too: monthly as
// monthlyCashflow says, else daily.
[[nodiscard]] std::vector<CashflowPoint> cashflowSeries(TransactionRows transactions,
                                                        std::span<const LedgerSplit> splitLines,
                                                        const DateRange& range, BaseConverter& converter,
                                                        const CashflowOptions& options = {});
// As above, over the lines already grouped by transaction.
[[nodiscard]] std::vector<CashflowPoint> cashflowSeriesGrouped(TransactionRows transactions,
                                                               const SplitGroups& splitLines, const DateRange& range,
                                                               BaseConverter& converter,
                                                               const CashflowOptions& options = {});

// Transactions per day, days in the order first met.
class DayCounts {
 public:
  void add(QDate day);

  [[nodiscard]] const std::vector<std::pair<QDate, int>>& entries() const { return entries_; }
  // Zero for a day without transactions.
  [[nodiscard]] int value(QDate day) const;

 private:
  std::vector<std::pair<QDate, int>> entries_;
  std::unordered_map<qint64, std::size_t> index_;  // by Julian day
};

// Each transaction dated inside the range counts once on its day, whatever
// its lines; a transfer only with `sides` and one of its sides inside.
[[nodiscard]] DayCounts transactionCountsByDay(TransactionRows transactions, const DateRange& range,
                                               const std::optional<TransferSides>& sides);

}  // namespace pv
