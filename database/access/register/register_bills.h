// The coming occurrences of the schedules that touch an account, as the
// register shows them after its last line, and the last day they reach.
// Pure: the register's bill lines and the amount formulas read bills
// through these. Any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "database/values/register/register_rows.h"

namespace pv {

class ScheduleAmountSource;
struct ScheduledTransaction;

// The local day of `now`, `months` ahead; a day of month the target month
// lacks becomes its last day.
[[nodiscard]] QDate futureBillsHorizon(const QDateTime& now, int months);

struct BillOccurrenceOptions {
  QHash<QString, qint64> accountIdByUid{};  // uids of split lines' transfer accounts
  std::optional<QDate> before{};            // only occurrences before this day
};

// The occurrences through the horizon, by date, then schedule, then line.
// Deleted schedules are left out; without a source, formulas are not worked
// out and their occurrences move nothing.
[[nodiscard]] std::vector<BillOccurrence> billOccurrences(qint64 accountId, int months,
                                                          const std::vector<ScheduledTransaction>& schedules,
                                                          ScheduleAmountSource* source, const QDateTime& now,
                                                          const BillOccurrenceOptions& options = {});

// The schedules whose next date is not after the local day of `now`.
[[nodiscard]] int dueScheduleCount(const std::vector<ScheduledTransaction>& schedules, const QDateTime& now);

}  // namespace pv
