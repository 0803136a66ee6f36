// The scheduled transactions of the open document as state values. UI
// thread only.
#pragma once

#include <vector>

#include "app/state/state_container.h"

namespace pv {

template <class T>
class StreamProvider;
struct ScheduledTransaction;

// The live schedules of the active portfolio by next date; loading while no
// document is open, dropped when nothing watches it.
extern const StreamProvider<std::vector<ScheduledTransaction>> scheduledTransactionsProvider;

}  // namespace pv
