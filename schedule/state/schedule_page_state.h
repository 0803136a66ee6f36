// What the schedule page reads beyond the schedule list: the label under a
// row's amount, whether automatic posting waits for the first sync pull,
// and whether incoming records that would post are parked. UI thread only
// (nextDateLabel: pure, any thread).
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <functional>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
class LoftdeskDateFormat;

// A schedule not due: its next date in the short form. A due one: "Due
// today", or "{n}d overdue" with the calendar days from the next date to
// today.
[[nodiscard]] QString nextDateLabel(const AppLocalizations& catalogue, QDate nextDate, bool due, QDate today,
                                    const LoftdeskDateFormat& dates);

// The number of incoming transaction and schedule records parked for a
// reason other than a gone parent or a deletion of nothing, read from the
// document's parked records. The future may finish on any thread.
using ParkedPostingRecordCount = std::function<QFuture<int>(AppDatabase& db)>;
extern const ComputedProvider<ParkedPostingRecordCount> parkedPostingRecordCountProvider;

// False unless the open document still waits for its first sync pull;
// then whether the catch-up would post any schedule due by today (holds
// asked without recording). Follows the schedules and the accounts; dropped
// when unwatched.
extern const FutureProvider<bool> scheduleAutoPostWaitingLineProvider;

// Whether any posting record is parked; asked again when the schedules
// change. Dropped when unwatched.
extern const FutureProvider<bool> scheduleParkedPostingRecordProvider;

}  // namespace pv
