// A wait for the work under way to run out, for a check that nothing more
// happened after an action.
#pragma once

#include <QElapsedTimer>
#include <QThreadPool>

#include "core/tests/test_application.h"
#include "database/engine/database_worker.h"

namespace pv::testsupport {

// Runs the event loop until no database task is queued or running, no pool
// thread is busy and every event posted meanwhile has been delivered, with
// no task queued while it waited. False if that took `timeoutMs`.
inline bool passQueuedWork(int timeoutMs = 5000) {
  QElapsedTimer guard;
  guard.start();
  const auto idle = [] {
    const std::size_t finished = DatabaseWorker::finishedCount();
    return finished >= DatabaseWorker::queuedCount() && QThreadPool::globalInstance()->activeThreadCount() == 0;
  };
  for (;;) {
    const std::size_t queued = DatabaseWorker::queuedCount();
    const int left = timeoutMs - static_cast<int>(guard.elapsed());
    if (left <= 0 || !spinUntil(idle, left) || !passPostedEvents()) return false;
    if (DatabaseWorker::queuedCount() == queued && idle()) return true;
  }
}

}  // namespace pv::testsupport
