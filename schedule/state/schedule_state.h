// The scheduled transactions of the open document as state values. UI
// thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/state/state_fwd.h"

class QObject;

namespace pv {

template <class T>
class StreamProvider;
class Clock;
struct ScheduledTransaction;

// The live schedules of the active portfolio by next date; loading while no
// document is open, dropped when nothing watches it.
extern const StreamProvider<std::vector<ScheduledTransaction>> scheduledTransactionsProvider;

// The clock the schedule page and its calendar take "now" and today from:
// the system clock, replaced in tests.
extern const ComputedProvider<std::shared_ptr<Clock>> scheduleClockProvider;

// While `owner` lives, keeps dueScheduleCountProvider at the number of those
// schedules whose next date is today or earlier (0 while they load), today
// taken from the register's clock at each change. The count is set from the
// event loop, never inside the container's own round of changes.
void keepDueScheduleCount(StateContainer& container, QObject* owner);

}  // namespace pv
