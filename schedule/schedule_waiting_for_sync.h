// Whether the open document still waits for its first sync pull of this
// open, for the screens that say posting waits. UI thread only.
#pragma once

#include "app/state/event_stream.h"

namespace pv {

// True while the open document is synchronised (it has a local sync uid,
// read through the document registry) and has not finished its first pull
// of this open, then false; false from the first event for a document
// outside sync, and while the uid cannot be read. Dropped when unwatched.
extern const EventStreamProvider<bool> scheduleWaitingForSyncProvider;

}  // namespace pv
