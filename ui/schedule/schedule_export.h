// The schedule list as an export table: eight columns ("Next Date",
// "Frequency", "Transaction", "Payee", "Category", "Auto", "Amount",
// "Comment"), one row per schedule in the given order, stored amounts (no
// formula is worked out). Pure functions; callable from any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <vector>

#include "reports/grid/report_grid.h"

namespace pv {

class Decimal;
struct NumberMarks;
struct ScheduledTransaction;

using ScheduleDateWriter = std::function<QString(const QDate&)>;
using ScheduleAmountWriter = std::function<QString(const Decimal&, int places)>;

// A withdrawal's amount is negative, a deposit's and a transfer's positive,
// with the account's places (`placesOf` takes the account id). An unknown
// account is "?"; an unknown payee or category is "".
[[nodiscard]] ReportGrid scheduleGrid(const std::vector<ScheduledTransaction>& schedules,
                                      const std::map<qint64, QString>& accountNames,
                                      const std::map<qint64, QString>& categoryNames,
                                      const ScheduleDateWriter& date, const ScheduleAmountWriter& money,
                                      const std::map<qint64, QString>& payeeNames,
                                      const std::function<int(qint64 accountId)>& placesOf);

// For files other programs read: ISO days, amounts with exactly the
// places, "." and no grouping.
[[nodiscard]] ScheduleDateWriter isoScheduleDates();
[[nodiscard]] ScheduleAmountWriter plainScheduleAmounts();
// For people: amounts grouped with the marks, no currency symbol.
[[nodiscard]] ScheduleAmountWriter readableScheduleAmounts(const NumberMarks& marks);

// The grid with every CR, LF and tab inside a cell written as a blank, so
// that each line of the text export keeps its eight cells.
[[nodiscard]] ReportGrid withCellBreaksBlanked(ReportGrid grid);

}  // namespace pv
