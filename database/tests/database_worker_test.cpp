#include <gtest/gtest.h>

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <thread>
#include <vector>

#include "core/future_watch.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/database_worker.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database_doubles.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

qint64 countRows(Connection& c, const char* table) {
  Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
  (void)s.step();
  return s.row().integer(0);
}

class DatabaseWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
    db->run<void>([](Connection& c) { c.execute("CREATE TABLE items (n INTEGER NOT NULL);"); }).waitForFinished();
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db;
};

TEST_F(DatabaseWorkerTest, RunsTasksInOrderOnOneOtherThreadAndPassesFailures) {
  std::vector<QFuture<std::thread::id>> futures;
  for (int i = 0; i < 20; ++i) {
    futures.push_back(db->run<std::thread::id>([i](Connection& c) {
      Statement s = c.prepare("INSERT INTO items (n) VALUES (?)");
      s.bind(1, qint64{i});
      s.run();
      return std::this_thread::get_id();
    }));
  }
  const std::thread::id worker = futures.front().result();
  EXPECT_NE(worker, std::this_thread::get_id());
  for (auto& future : futures) EXPECT_EQ(future.result(), worker);
  const auto order = db->run<std::vector<qint64>>([](Connection& c) {
                         std::vector<qint64> out;
                         Statement s = c.prepare("SELECT n FROM items ORDER BY rowid");
                         while (s.step()) out.push_back(s.row().integer(0));
                         return out;
                       }).result();
  ASSERT_EQ(order.size(), 20U);
  for (qint64 i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);

  auto failing = db->run<int>([](Connection& c) -> int {
    c.execute("INSERT INTO items (n) VALUES (NULL);");
    return 1;
  });
  EXPECT_THROW((void)failing.result(), DatabaseError);
}

TEST_F(DatabaseWorkerTest, TransactionCommitsOrRollsBackAsAWhole) {
  db->transaction<void>([](TransactionContext& tx) {
      tx.connection().execute("INSERT INTO items (n) VALUES (1);");
      tx.connection().execute("INSERT INTO items (n) VALUES (2);");
    }).waitForFinished();
  auto refused = db->transaction<void>([](TransactionContext& tx) {
    tx.connection().execute("INSERT INTO items (n) VALUES (3);");
    throw ArgumentError("n", "refused");
  });
  EXPECT_THROW(refused.waitForFinished(), ArgumentError);
  EXPECT_EQ(db->run<qint64>([](Connection& c) { return countRows(c, "items"); }).result(), 2);
}

TEST_F(DatabaseWorkerTest, NestedTransactionsJoinTheOuterOne) {
  auto outer = db->transaction<void>([this](TransactionContext& tx) {
    tx.transaction([](TransactionContext& inner) { inner.connection().execute("INSERT INTO items (n) VALUES (1);"); });
    // A call posted from inside the body runs at once, inside this transaction.
    auto posted = db->transaction<bool>([](TransactionContext& inner) {
      inner.connection().execute("INSERT INTO items (n) VALUES (2);");
      return inner.connection().inTransaction();
    });
    EXPECT_TRUE(posted.isFinished());
    EXPECT_TRUE(posted.result());
    db->setSetting(tx, QStringLiteral("k"), QStringLiteral("v"));
    throw ArgumentError("outer", "fails after the inner writes");
  });
  EXPECT_THROW(outer.waitForFinished(), ArgumentError);
  // Nothing of the inner bodies stands.
  EXPECT_EQ(db->run<qint64>([](Connection& c) { return countRows(c, "items"); }).result(), 0);
  EXPECT_EQ(db->getSetting(QStringLiteral("k")).result(), std::nullopt);
}

TEST_F(DatabaseWorkerTest, OtherCallersWaitWhileATransactionIsOpen) {
  std::atomic<bool> release{false};
  std::atomic<bool> inBody{false};
  auto open = db->transaction<void>([&](TransactionContext& tx) {
    tx.connection().execute("INSERT INTO items (n) VALUES (1);");
    inBody = true;
    while (!release) std::this_thread::yield();
  });
  while (!inBody) std::this_thread::yield();
  auto reader = db->run<qint64>([](Connection& c) { return countRows(c, "items"); });
  EXPECT_FALSE(reader.isFinished());
  release = true;
  open.waitForFinished();
  // The reader ran after the commit, never inside the open transaction.
  EXPECT_EQ(reader.result(), 1);
}

TEST_F(DatabaseWorkerTest, StatementsAfterCloseFailAsClosed) {
  auto queued = db->run<qint64>([](Connection& c) { return countRows(c, "items"); });
  auto closed = db->close();
  EXPECT_EQ(queued.result(), 0);  // posted before close: it still runs
  closed.waitForFinished();
  EXPECT_TRUE(db->isClosed());
  EXPECT_THROW((void)db->getSetting(QStringLiteral("k")).result(), DatabaseClosedError);
}

// A worker counts as live until its thread has been joined: its close's
// future finishes on that thread, before the thread has ended.
TEST_F(DatabaseWorkerTest, AWorkerCountsAsLiveUntilItsThreadIsJoined) {
  const std::size_t before = DatabaseWorker::liveCount();
  auto worker = std::make_unique<DatabaseWorker>([this] { return Connection::open(f.file(QStringLiteral("w.db"))); });
  EXPECT_EQ(DatabaseWorker::liveCount(), before + 1);
  worker->post<int>([](Connection&) { return 1; }).waitForFinished();
  worker->close().waitForFinished();
  EXPECT_EQ(DatabaseWorker::liveCount(), before + 1);
  worker.reset();
  EXPECT_EQ(DatabaseWorker::liveCount(), before);
}

// Work on the only thread of the pool closes a document and waits for it:
// the close must not need a pool thread of its own.
TEST_F(DatabaseWorkerTest, ClosingFromTheOnlyThreadOfThePoolFinishes) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  std::atomic<bool> closed{false};
  pool.start([&] {
    db->close().waitForFinished();
    closed = true;
  });
  // Bounded so that a deadlock fails here; restoring the threads frees it.
  const bool done = pool.waitForDone(60'000);
  pool.setMaxThreadCount(threads);
  pool.waitForDone();
  EXPECT_TRUE(done);
  EXPECT_TRUE(closed);
}

// The engine goes on from a task through the callback the worker runs at
// its end: posted by the thousand while the worker finishes earlier ones,
// each runs once, on the worker, after its future finished.
TEST_F(DatabaseWorkerTest, EveryAfterCallbackRunsOnceOnTheWorkerOnceItsFutureFinished) {
  constexpr int kCount = 5000;
  std::vector<std::atomic<int>> runs(kCount);
  std::atomic<int> misplaced = 0;
  std::vector<QFuture<int>> futures;
  const std::thread::id caller = std::this_thread::get_id();
  for (int i = 0; i < kCount; ++i) {
    futures.push_back(db->run<int>([i](Connection&) { return i; },
                                   [&runs, &misplaced, caller, i](const QFuture<int>& done) {
                                     if (!done.isFinished() || done.result() != i ||
                                         std::this_thread::get_id() == caller) {
                                       ++misplaced;
                                     }
                                     ++runs[static_cast<std::size_t>(i)];
                                   }));
  }
  for (QFuture<int>& future : futures) future.waitForFinished();
  db->run<void>([](Connection&) {}).waitForFinished();  // the last callback has returned
  EXPECT_EQ(misplaced.load(), 0);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
  // Once closed, the caller's thread runs it at once, with the failure.
  (void)db->close();
  bool failed = false;
  (void)db->run<int>([](Connection&) { return 1; },
                     [&failed](const QFuture<int>& done) { failed = failureOf(done) != nullptr; });
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace pv
