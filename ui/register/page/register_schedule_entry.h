// What the register asks of the schedules: enter a schedule's next due
// occurrence into the ledger through the enter dialog, and skip
// occurrences. Failures show in the failure bar of the context's window.
// Their futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/tables/scheduled_transactions_table.h"
#include "ui/transactions/transaction_prefill.h"

class QWidget;

namespace pv {

class StateContainer;

// Skip `steps` occurrences of the schedule.
struct ScheduleSkip {
  ScheduledTransaction schedule;
  int steps = 1;
};

// Opens the enter dialog on the occurrence of the schedule's next date; what
// it entered, or none when nothing was (a formula that cannot be worked out
// and lines that cannot be posted are refused with their reason).
[[nodiscard]] QFuture<std::optional<ScheduleEntered>> enterScheduleIntoRegister(
    QWidget* context, StateContainer& state, const ScheduledTransaction& schedule,
    const std::optional<QString>& payeeName);

// The number of occurrences skipped, each guarded by the schedule's next
// date; 0 after a failure, which is shown in the failure bar.
[[nodiscard]] QFuture<int> skipScheduleOccurrences(QWidget* context, StateContainer& state,
                                                   const std::vector<ScheduleSkip>& skips);

// "This schedule's amount can't be worked out" and, when known, why.
[[nodiscard]] QString scheduleNotWorkedOutWords(const ScheduleWorkedOut& worked);

}  // namespace pv
