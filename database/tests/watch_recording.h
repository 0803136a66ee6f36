// What a watch subscription was told, and a way to let a document's change
// notices and the fetches they start reach the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <exception>
#include <vector>

#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/watch.h"
#include "core/tests/test_application.h"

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

// Subscribes and waits (a bounded time) for the first result.
template <class T>
void subscribeAndWait(const Watch<T>& watch, Recording<T>& seen, WatchSubscription& subscription) {
  subscription = watch.subscribe(seen.handlers());
  ASSERT_TRUE(testsupport::spinUntil([&] { return !seen.values.empty(); }));
}

// The row ids of each delivered list.
template <class Row>
std::vector<std::vector<qint64>> idsOf(const std::vector<std::vector<Row>>& lists) {
  std::vector<std::vector<qint64>> result;
  for (const auto& list : lists) {
    std::vector<qint64>& one = result.emplace_back();
    for (const Row& row : list) one.push_back(row.id);
  }
  return result;
}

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
