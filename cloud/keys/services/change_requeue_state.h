// The state graph's seam that queues every row of the open document for
// push again, as rematerialising a document for sync needs: by default a
// standalone PendingChangesTracker running requeueAll on the open document.
// Declarations only.
#pragma once

#include <QFuture>

#include <functional>

#include "app/state/state_fwd.h"

namespace pv {

// Its future finishes on the document's database worker thread; with no
// open document it fails with StateError.
using ChangeRequeue = std::function<QFuture<void>()>;

// Over databaseProvider.
extern const ComputedProvider<ChangeRequeue> changeRequeueProvider;

}  // namespace pv
