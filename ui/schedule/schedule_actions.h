// The user's own actions on one schedule, shared by the register's bills,
// the schedule list and the calendar's day list: skip, post now, enter into
// the register, edit, delete with undo, restore from the trash. Each takes
// the screen that started it; when that screen has gone by the time an
// action would speak, it shows nothing (no notice, question or dialog).
// Failures show in the failure bar of the screen's window. Futures finish
// on the UI thread. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "database/tables/scheduled_transactions_table.h"
#include "ledger/editing/transaction_prefill.h"

namespace pv {

class AppDatabase;
class StateContainer;

// Skip `steps` occurrences of the schedule.
struct ScheduleSkip {
  ScheduledTransaction schedule;
  int steps = 1;
};

// The number of occurrences skipped, each schedule guarded by the next date
// it had when listed (one that moved since is not skipped); 0 after a
// failure, which is shown.
[[nodiscard]] QFuture<int> skipScheduleOccurrences(QPointer<QWidget> context, StateContainer& state,
                                                   const std::vector<ScheduleSkip>& skips);
[[nodiscard]] QFuture<int> skipScheduleNext(QPointer<QWidget> context, StateContainer& state,
                                            const ScheduledTransaction& schedule);

// Books the occurrence of the schedule's next date now, a zero amount
// included; true when booked. An occurrence already posted, or a schedule
// that moved, passes silently; a formula that cannot be worked out and lines
// that cannot be posted are refused with their words, writing nothing.
[[nodiscard]] QFuture<bool> postScheduleNow(QPointer<QWidget> context, StateContainer& state,
                                            const ScheduledTransaction& schedule,
                                            const std::optional<QString>& payeeName);

// Opens the enter dialog on the occurrence of the schedule's next date; what
// it entered, or none. For a schedule of fixed amounts entered with another
// amount or receiving account, asks whether the rest of the schedule takes
// the change and, on "Yes", writes it.
[[nodiscard]] QFuture<std::optional<ScheduleEntered>> enterScheduleIntoRegister(
    QPointer<QWidget> context, StateContainer& state, const ScheduledTransaction& schedule,
    const std::optional<QString>& payeeName);

// Moves the schedule to the trash and offers the undo ("{payee} moved to
// trash", "Schedule moved to trash" without a payee), which restores it.
// Database failures fail the future.
[[nodiscard]] QFuture<void> deleteSchedule(QPointer<QWidget> context, StateContainer& state,
                                           const ScheduledTransaction& schedule,
                                           const std::optional<QString>& payeeName);

// Opens the schedule form on the schedule; finishes when it has closed.
[[nodiscard]] QFuture<void> editSchedule(QPointer<QWidget> context, StateContainer& state,
                                         const ScheduledTransaction& schedule);

// Restores the schedule and, when something was restored and the screen is
// still there, opens the form on the row as restored. True when restored;
// database failures fail the future. `db` outlives the future.
[[nodiscard]] QFuture<bool> restoreScheduleFromTrash(QPointer<QWidget> context, StateContainer& state,
                                                     AppDatabase& db, qint64 scheduleId);

}  // namespace pv
