// What a watch subscription was told, and a way to let a document's change
// notices and the fetches they start reach the test's thread.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <exception>
#include <vector>

#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/watch.h"

namespace pv::testing {

inline QString messageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// What one subscription was told, in order.
template <class T>
struct Recording {
  WatchHandlers<T> handlers() {
    return {[this](const T& value) { values.push_back(value); },
            [this](const std::exception_ptr& failure) { errors.push_back(messageOf(failure)); }, [this] { ++done; }};
  }

  std::vector<T> values;
  std::vector<QString> errors;
  int done = 0;
};

// Lets what is under way reach this thread: a change notice, the fetch it
// starts and the fetch after it (a change noticed meanwhile), each
// delivered through this thread's event queue.
inline void settleWatches(AppDatabase& db) {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    db.run<void>([](Connection&) {}).waitForFinished();
  }
  QCoreApplication::sendPostedEvents();
}

}  // namespace pv::testing
