#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "core/tests/test_application.h"
#include "database/access/document_protection_watch.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/watch.h"
#include "database/schema/settings_store.h"
#include "database/tables/document_protections_table.h"
#include "database_doubles.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::DatabaseFixture;
using Text = std::optional<QString>;

using testing::Recording;

// Holds the worker until opened, so tasks posted meanwhile queue behind it.
class WorkerGate {
 public:
  explicit WorkerGate(AppDatabase& db)
      : held_(db.run<void>([opened = opened_](Connection&) { opened.wait(); })) {}
  ~WorkerGate() { open(); }
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;

  void open() {
    if (isOpen_) return;
    isOpen_ = true;
    promise_.set_value();
    held_.waitForFinished();
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
  bool isOpen_ = false;
  QFuture<void> held_;
};

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ensureApplication(); }

  // The value of setting `key`, counting the runs of the query.
  Watch<Text> settingWatch(const QString& key) {
    return db->watches().watch<Text>({QStringLiteral("settings")}, [this, key](Connection& connection) {
      ++fetches;
      return readSetting(connection, db->settings(), key);
    });
  }

  void set(const char* key, const char* value) {
    db->setSetting(QString::fromLatin1(key), QString::fromLatin1(value)).waitForFinished();
  }

  void settle() { testing::settleWatches(*db); }

  // Waits on the worker alone, this thread's loop standing still.
  template <class Done>
  bool drainWorkerUntil(Done done) {
    for (int round = 0; round < 50 && !done(); ++round) db->run<void>([](Connection&) {}).waitForFinished();
    return done();
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
  std::atomic<int> fetches = 0;
  const QString k = QStringLiteral("k");
};

TEST_F(WatchTest, DeliversOnSubscribeThenAfterEachCommit) {
  set("k", "a");
  const Watch<Text> watch = settingWatch(k);
  settle();
  EXPECT_EQ(fetches, 0) << "a watch is cold until subscribed";

  Recording<Text> seen;
  const WatchSubscription subscription = watch.subscribe(seen.handlers());
  ASSERT_TRUE(testsupport::spinUntil([&] { return !seen.values.empty(); }));
  EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("a")}));

  set("k", "b");
  settle();
  // Two writes in one transaction: one notice, one fetch, one delivery.
  db->transaction<void>([&](TransactionContext& tx) {
      db->setSetting(tx, k, QStringLiteral("c"));
      db->setSetting(tx, k, QStringLiteral("d"));
    }).waitForFinished();
  settle();
  db->clearSetting(k).waitForFinished();
  settle();

  EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), Text()}));
  EXPECT_EQ(fetches, 4);
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(seen.done, 0);
}

TEST_F(WatchTest, SilentWritesStartNoFetch) {
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"rolled-back transaction",
       [&] {
         QFuture<void> refused = db->transaction<void>([&](TransactionContext& tx) {
           db->setSetting(tx, k, QStringLiteral("lost"));
           throw Error("refused");
         });
         EXPECT_THROW(refused.waitForFinished(), Error);
       }},
      // The form of the skipped-record stamps, which must not count as edits.
      {"raw statement",
       [&] {
         db->run<void>([](Connection& connection) {
             connection.execute("INSERT INTO settings (key, value) VALUES ('sync.skippedStamp.r1', '1711880130000')");
           }).waitForFinished();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("k", "before");
    fetches = 0;
    Recording<Text> seen;
    const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
    settle();

    c.write();
    settle();
    EXPECT_EQ(fetches, 1);

    set("k", "after");
    settle();
    EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_EQ(fetches, 2);
  }
}

TEST_F(WatchTest, ResultEqualToTheLastIsNotDeliveredAgain) {
  set("k", "a");
  Recording<Text> seen;
  const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
  settle();

  set("other", "x");  // same table, same result
  settle();
  set("k", "a");  // same value written again
  settle();
  EXPECT_EQ(fetches, 3);
  EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("a")}));

  set("k", "b");
  settle();
  EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("a"), QStringLiteral("b")}));
}

// Remembers the thread that freed it; equal to any other.
struct FreedOn {
  std::shared_ptr<std::atomic<QThread*>> thread;
  ~FreedOn() {
    if (thread) thread->store(QThread::currentThread());
  }
  friend bool operator==(const FreedOn&, const FreedOn&) { return true; }
};

std::vector<FreedOn> rowsFreedInto(std::size_t count, const std::shared_ptr<std::atomic<QThread*>>& thread) {
  std::vector<FreedOn> rows(count);
  for (FreedOn& row : rows) row.thread = thread;
  return rows;
}

TEST_F(WatchTest, SharedHandlersAreToldTheWatchsOwnResultAndALongOneIsFreedOffTheApplicationThread) {
  for (const std::size_t count : {std::size_t{3}, watch_detail::kLongResult}) {
    SCOPED_TRACE(count);
    auto freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    const Watch<std::vector<FreedOn>> watch = db->watches().watch<std::vector<FreedOn>>(
        {QStringLiteral("settings")}, [count, freedOn](Connection&) { return rowsFreedInto(count, freedOn); });
    std::shared_ptr<const std::vector<FreedOn>> held;
    std::optional<WatchSubscription> subscription = watch.subscribeShared(
        {.value = [&held](const std::shared_ptr<const std::vector<FreedOn>>& rows) { held = rows; },
         .error = {},
         .done = {}});
    ASSERT_TRUE(testsupport::spinUntil([&] { return held != nullptr; }));
    EXPECT_EQ(held->size(), count);
    freedOn->store(nullptr);  // the query's own vector went on the worker
    subscription.reset();
    settle();
    ASSERT_EQ(freedOn->load(), nullptr) << "the subscriber still holds the result";
    held.reset();
    if (count < watch_detail::kLongResult) {
      EXPECT_EQ(freedOn->load(), QThread::currentThread()) << "a short result is freed at once";
    } else {
      QThreadPool::globalInstance()->waitForDone();
      ASSERT_NE(freedOn->load(), nullptr);
      EXPECT_NE(freedOn->load(), QThread::currentThread());
    }
  }
}

TEST_F(WatchTest, ReFetchesOnTheWorkerRightAfterTheCommit) {
  Recording<Text> seen;
  const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
  settle();
  ASSERT_EQ(fetches, 1);

  // This thread's loop does not turn: the fetch still runs, and its result
  // waits here.
  set("k", "a");
  EXPECT_TRUE(drainWorkerUntil([&] { return fetches == 2; }));
  EXPECT_EQ(seen.values, (std::vector<Text>{Text()}));
  settle();
  EXPECT_EQ(seen.values, (std::vector<Text>{Text(), QStringLiteral("a")}));
  EXPECT_EQ(fetches, 2);
}

TEST_F(WatchTest, BurstsCoalesceAndResultsArriveInOrder) {
  Recording<Text> seen;
  const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
  settle();
  ASSERT_EQ(fetches, 1);

  // Commits queued behind one another: the first starts a fetch, the rest
  // land while it waits its turn and cause exactly one fetch after it.
  std::vector<QFuture<void>> writes;
  {
    WorkerGate gate(*db);
    for (const char* value : {"1", "2", "3", "4", "5"}) writes.push_back(db->setSetting(k, QString::fromLatin1(value)));
  }
  for (QFuture<void>& write : writes) write.waitForFinished();
  EXPECT_TRUE(drainWorkerUntil([&] { return fetches == 3; }));
  settle();
  EXPECT_EQ(fetches, 3);
  EXPECT_EQ(seen.values, (std::vector<Text>{Text(), QStringLiteral("5")}));  // the second fetch read "5" again

  // Each commit heard while the loop does not turn: every result reaches this
  // thread in the order fetched, the last one last.
  for (const char* value : {"6", "7", "8"}) set("k", value);
  EXPECT_TRUE(drainWorkerUntil([&] { return fetches == 6; }));
  settle();
  EXPECT_EQ(seen.values, (std::vector<Text>{Text(), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                            QStringLiteral("8")}));
}

TEST_F(WatchTest, AnErrorIsDeliveredAndTheWatchStays) {
  set("k", "ok");
  Recording<Text> seen;
  const WatchSubscription subscription =
      db->watches()
          .watch<Text>({QStringLiteral("settings")},
                       [this](Connection& connection) {
                         Text value = readSetting(connection, db->settings(), k);
                         if (value == QStringLiteral("bad")) throw Error("unreadable value");
                         return value;
                       })
          .subscribe(seen.handlers());
  settle();

  set("k", "bad");
  settle();
  EXPECT_EQ(seen.errors, (std::vector<QString>{QStringLiteral("unreadable value")}));

  // The same value as before the failure is news to a subscriber that last
  // saw the failure.
  set("k", "ok");
  settle();
  EXPECT_EQ(seen.values, (std::vector<Text>{QStringLiteral("ok"), QStringLiteral("ok")}));
  EXPECT_EQ(seen.errors.size(), 1U);
}

TEST_F(WatchTest, CancellingDropsTheResultInFlight) {
  Recording<Text> seen;
  {
    WorkerGate gate(*db);
    const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
  }
  settle();
  EXPECT_EQ(fetches, 0);  // cancelled before its turn: the query is skipped

  set("k", "a");
  settle();
  EXPECT_EQ(fetches, 0);
  EXPECT_TRUE(seen.values.empty());
  EXPECT_EQ(seen.done, 0);
}

TEST_F(WatchTest, ClosingTheDocumentEndsItsWatches) {
  Recording<Text> seen;
  const WatchSubscription subscription = settingWatch(k).subscribe(seen.handlers());
  settle();

  QFuture<void> closed;
  {
    WorkerGate first(*db);
    QFuture<void> write = db->setSetting(k, QStringLiteral("a"));
    WorkerGate second(*db);
    first.open();
    write.waitForFinished();  // its fetch queues behind the second gate
    closed = db->close();
  }
  closed.waitForFinished();
  ASSERT_TRUE(testsupport::spinUntil([&] { return seen.done == 1; }));
  EXPECT_EQ(seen.values, (std::vector<Text>{Text()}));  // the fetch in flight was dropped

  const int before = fetches;
  Recording<Text> late;
  const WatchSubscription afterClose = settingWatch(k).subscribe(late.handlers());
  ASSERT_TRUE(testsupport::spinUntil([&] { return late.done == 1; }));
  EXPECT_EQ(fetches, before);
  EXPECT_TRUE(late.values.empty());
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_TRUE(late.errors.empty());
}

TEST_F(WatchTest, ProtectedOnAnotherDeviceCountsOnlyLiveRowsOfOtherDevices) {
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1711880130);
  const auto deviceIs = [](const char* device) { return std::vector<SqlValue>{QString::fromLatin1(device)}; };
  const struct {
    const char* what;
    std::function<void(Connection&, const DocumentProtectionsTable&)> write;
    bool expected;
  } steps[] = {
      {"this device's own live row",
       [](Connection& c, const DocumentProtectionsTable& t) {
         t.insert(c, DocumentProtectionsCompanion::insert(QStringLiteral("A")));
       },
       false},
      {"another device's deleted row, still protected",
       [&](Connection& c, const DocumentProtectionsTable& t) {
         t.insert(c, {.deviceId = QStringLiteral("B"), .deletedAt = std::optional<QDateTime>(stamp)});
       },
       false},
      {"another device's row, not protected",
       [](Connection& c, const DocumentProtectionsTable& t) {
         t.insert(c, {.deviceId = QStringLiteral("C"), .isProtected = false});
       },
       false},
      {"a pull revives the row of B",
       [&](Connection& c, const DocumentProtectionsTable& t) {
         t.update(c, {.deletedAt = std::optional<QDateTime>()}, u"device_id = ?", deviceIs("B"));
       },
       true},
      {"B's row soft-deleted",
       [&](Connection& c, const DocumentProtectionsTable& t) {
         t.update(c, {.deletedAt = std::optional<QDateTime>(stamp)}, u"device_id = ?", deviceIs("B"));
       },
       false},
      {"C protects again",
       [&](Connection& c, const DocumentProtectionsTable& t) {
         t.update(c, {.isProtected = true}, u"device_id = ?", deviceIs("C"));
       },
       true},
  };

  Recording<bool> seen;
  const WatchSubscription subscription =
      watchProtectedOnAnotherDevice(*db, QStringLiteral("A")).subscribe(seen.handlers());
  settle();
  ASSERT_EQ(seen.values, std::vector<bool>{false});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    db->run<void>([&](Connection& connection) { step.write(connection, db->documentProtections()); })
        .waitForFinished();
    settle();
    EXPECT_EQ(seen.values.back(), step.expected);
  }
  EXPECT_EQ(seen.values, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace pv
