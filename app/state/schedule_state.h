// The scheduled transactions of the open document as state values. UI
// thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/state/state_container.h"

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

}  // namespace pv
