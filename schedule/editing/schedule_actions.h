// The user's own actions on one schedule, below the screens that start them
// (the register's bills, the schedule list, the calendar's day list and the
// trash): skip, post now, work out the occurrence to enter, move to the
// trash with its undo, restore, purge. Each write is one transaction on the
// database worker; the refusals come in the words the screen shows. Any
// thread; the futures finish on the database worker.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/amount_expression.h"
#include "database/engine/watch.h"
#include "database/values/schedules/schedule_amounts.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
class ScheduleAmountSource;
enum class ScheduleLinesIssue;
struct ScheduledTransaction;

// What a skip or a post did: how many occurrences it skipped or booked, or
// why nothing was written.
struct ScheduleActionDone {
  int count = 0;
  std::optional<QString> refused{};
};

// Skip `steps` occurrences of the schedule listed with `listedNext` as its
// next date; a schedule that moved since is not skipped.
struct ScheduleSkipStep {
  qint64 scheduleId = 0;
  QDate listedNext{};
  int steps = 1;
};

// The occurrences skipped; a database fault refuses in its words.
[[nodiscard]] QFuture<ScheduleActionDone> skipSchedules(AppDatabase& db, std::vector<ScheduleSkipStep> skips);

// Books the occurrence of the schedule's next date, a zero amount included
// (count 1). One already posted, or a schedule that moved, passes silently
// (count 0); a formula that cannot be worked out and lines that cannot be
// posted are refused with their words, writing nothing.
[[nodiscard]] QFuture<ScheduleActionDone> postScheduleOccurrenceNow(AppDatabase& db,
                                                                    std::shared_ptr<const AppLocalizations> catalogue,
                                                                    const ScheduledTransaction& schedule,
                                                                    const std::optional<QString>& payeeName);

// What the occurrence of the schedule's next date comes to, a formula worked
// out over a fresh snapshot of the ledger; or the words why it cannot be.
struct ScheduleOccurrenceAmounts {
  ScheduleWorkedOut amounts{};
  std::optional<QString> refused{};
};
[[nodiscard]] QFuture<ScheduleOccurrenceAmounts> workOutScheduleOccurrence(
    AppDatabase& db, std::shared_ptr<const AppLocalizations> catalogue, const ScheduledTransaction& schedule,
    const std::optional<QString>& payeeName);

// What a listed schedule shows on its next date: a formula through `source`
// (none: not worked out), else its stored amounts. Pure.
[[nodiscard]] ScheduleWorkedOut scheduleAmountShown(const ScheduledTransaction& schedule, ScheduleAmountSource* source);

// The refusal of lines that cannot be posted as they are.
[[nodiscard]] QString scheduleLinesHeldWords(const AppLocalizations& catalogue, ScheduleLinesIssue issue);

// A schedule moved to the trash: the undo's words ("{payee} moved to
// trash", "Schedule moved to trash" without a payee) and the undo, which
// restores the same row on `db` (which must outlive it).
struct ScheduleTrashed {
  QString undoLabel;
  std::function<QFuture<void>()> undo;
};
// Database faults fail the future.
[[nodiscard]] QFuture<ScheduleTrashed> trashSchedule(AppDatabase& db, const AppLocalizations& catalogue,
                                                     qint64 scheduleId, const std::optional<QString>& payeeName);

// Restores the schedule from the trash and reads it back as restored, in one
// transaction; none when nothing was restored. Database faults fail it.
[[nodiscard]] QFuture<std::optional<ScheduledTransaction>> restoreTrashedSchedule(AppDatabase& db, qint64 scheduleId);

// Deletes a trashed schedule for good.
[[nodiscard]] QFuture<void> purgeTrashedSchedule(AppDatabase& db, qint64 scheduleId);

// The portfolio's schedules in the trash.
[[nodiscard]] Watch<std::vector<ScheduledTransaction>> watchTrashedSchedules(AppDatabase& db, qint64 portfolioId);

}  // namespace pv
