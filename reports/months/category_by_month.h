// The by-month tables: base-currency allocations laid into the months of a
// range, one row per category or payee name, with totals and per-month
// averages, and their roll-up to top-level categories. Exact decimals.
// Pure and synchronous; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "reports/filtering/filtered_report_view.h"

namespace pv {

class BaseConverter;

struct CategoryMonthRow {
  QString name;
  std::vector<Decimal> values;  // one per month, in month order
  Decimal total;
  Decimal average;

  friend bool operator==(const CategoryMonthRow&, const CategoryMonthRow&) = default;
};

struct CategoryByMonth {
  std::vector<QDate> months;  // first days of the months
  std::vector<CategoryMonthRow> rows;
  std::vector<Decimal> columnTotals;  // one per month, over all rows
  Decimal averageTotal;               // the sum of the rows' averages
  int averageMonths = 0;              // the divisor of the averages
};

// Income adds, anything else subtracts. Rows by name in the order first met,
// then stably by the magnitude of their total, largest first; a name whose
// money lies only outside the range's months keeps a row of zeros.
// `averageMonths` none: the number of months. Averages are rounded half away
// from zero to `places`; zero while the divisor is not above zero.
// Transfers and split transfer lines never count here.
[[nodiscard]] CategoryByMonth categoryByMonth(TransactionRows transactions,
                                              std::span<const LedgerSplit> splitLines,
                                              const NameTable& categoryNames, const DateRange& range,
                                              std::optional<int> averageMonths, int places, BaseConverter& converter);
// As above, over the lines already grouped by transaction.
[[nodiscard]] CategoryByMonth categoryByMonthGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                                     const NameTable& categoryNames, const DateRange& range,
                                                     std::optional<int> averageMonths, int places,
                                                     BaseConverter& converter);

// As categoryByMonth, by payee: transfer sides (only with `sides`) under
// unassignedName(), no payee or a missing one under noPayeeName().
[[nodiscard]] CategoryByMonth payeeByMonth(TransactionRows transactions,
                                           std::span<const LedgerSplit> splitLines, const NameTable& payeeNames,
                                           const DateRange& range, std::optional<int> averageMonths, int places,
                                           BaseConverter& converter, const std::optional<TransferSides>& sides);
[[nodiscard]] CategoryByMonth payeeByMonthGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                                  const NameTable& payeeNames, const DateRange& range,
                                                  std::optional<int> averageMonths, int places,
                                                  BaseConverter& converter, const std::optional<TransferSides>& sides);

// unassignedName() as it is, any other name its top-level part.
[[nodiscard]] QString rolledName(const QString& name);

// Rows merged by rolledName in the order first met, averaged again over the
// table's averageMonths and sorted as above; months, column totals and the
// divisor carried over.
[[nodiscard]] CategoryByMonth rolledUpByMonth(const CategoryByMonth& table, int places);

}  // namespace pv
