// What the register asks of the schedules: enter a schedule's next due
// occurrence into the ledger, and skip occurrences. Small forms until the
// schedule screens come: entering books the schedule's own figures on its
// next date, with no dialog between. Failures show in the failure bar of
// the context's window. Their futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/tables/scheduled_transactions_table.h"

class QWidget;

namespace pv {

class StateContainer;

// Skip `steps` occurrences of the schedule.
struct ScheduleSkip {
  ScheduledTransaction schedule;
  int steps = 1;
};

// Enters the occurrence of the schedule's next date; none when nothing was
// entered (a formula that cannot be worked out is refused with its reason).
[[nodiscard]] QFuture<std::optional<EnteredOccurrence>> enterScheduleIntoRegister(
    QWidget* context, StateContainer& state, const ScheduledTransaction& schedule,
    const std::optional<QString>& payeeName);

// The number of occurrences skipped, each guarded by the schedule's next
// date; 0 after a failure, which is shown in the failure bar.
[[nodiscard]] QFuture<int> skipScheduleOccurrences(QWidget* context, StateContainer& state,
                                                   const std::vector<ScheduleSkip>& skips);

// "This schedule's amount can't be worked out" and, when known, why.
[[nodiscard]] QString scheduleNotWorkedOutWords(const ScheduleWorkedOut& worked);

}  // namespace pv
