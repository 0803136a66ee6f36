// Kill trials of the sync engine: a child process (pv_cloud_sync_kill_trial,
// built beside this binary; PV_SYNC_KILL_TRIAL_HELPER overrides) runs one
// device's push or pull against the fake store served here and is ended with
// SIGKILL right after the store answered its k-th request, for every k of
// the operation: the store drops request k + 1 and the child is killed once
// that request has arrived. After a fresh sync nothing committed is lost and
// nothing is there twice. A pull is also ended at moments of its apply.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/testing/two_device_harness.h"

namespace pv {
namespace {

using testing::await;
using testing::DeviceSetup;
using testing::FakeDocumentStore;
using testing::HarnessLine;
using testing::SyncDevice;
using testing::SyncWorld;

// Two batches of records a push, two pages a pull.
constexpr std::size_t kTransactions = 260;
constexpr std::size_t kPulledTransactions = 520;

QString helperPath() {
  const QString set = qEnvironmentVariable("PV_SYNC_KILL_TRIAL_HELPER");
  if (!set.isEmpty()) return set;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pv_cloud_sync_kill_trial"));
}

struct Ran {
  QString output;
  int requests = 0;  // that reached the store while the child ran
  bool killed = false;
};

// One device's operation in the child process, its output read as it comes.
class Child {
 public:
  Child(SyncWorld& world, const QString& operation, const DeviceSetup& setup)
      : store_(world.store()), before_(store_.requests()) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(helperPath(), {operation, setup.folder, setup.storeOrigin, setup.token, setup.deviceId});
  }
  // The requests that reached the store since the child started.
  [[nodiscard]] int requests() const { return store_.requests() - before_; }
  // Whether it has said how the operation ended.
  [[nodiscard]] bool said() const {
    return ran_.output.contains(QStringLiteral("done ")) || ran_.output.contains(QStringLiteral("failed: "));
  }
  // Reads its output until `until()` holds or it has ended.
  template <class Until>
  void readUntil(Until until) {
    while (!until() && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(5);
      ran_.output += QString::fromUtf8(process_.readAll());
    }
  }
  // Ends it with SIGKILL and says how it ended.
  Ran kill() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(60'000);
    ran_.output += QString::fromUtf8(process_.readAll());
    ran_.requests = requests();
    ran_.killed = process_.exitStatus() == QProcess::CrashExit && process_.exitCode() == SIGKILL;
    return ran_;
  }

 private:
  FakeDocumentStore& store_;
  int before_;
  QProcess process_;
  Ran ran_;
};

// Runs the child until it has sent `killAt` requests (none: until it says
// how it ended), then ends it with SIGKILL.
Ran runChild(SyncWorld& world, const QString& operation, const DeviceSetup& setup, std::optional<int> killAt) {
  Child child(world, operation, setup);
  child.readUntil([&] { return killAt ? child.requests() >= *killAt : child.said(); });
  return child.kill();
}

// Ends the child right after the store answered its k-th request; after
// the last answer, once it has said how the operation ended.
Ran killedAfterAnswer(SyncWorld& world, const QString& operation, const DeviceSetup& setup, int k, int requests) {
  if (k == requests) return runChild(world, operation, setup, std::nullopt);
  world.store().failRequest(k + 1, FakeDocumentStore::Fault{FakeDocumentStore::Fault::Kind::drop});
  return runChild(world, operation, setup, k + 1);
}

// Runs a pull child until the store has answered `requests` requests (the
// whole fetch), then ends it `delay` later: inside its apply, or past its
// commit when the apply was quicker. `applied` is how long the child took
// from that last answer to saying it was done, when it said so.
struct Applying {
  Ran ran;
  std::optional<qint64> appliedMillis;
};
Applying killedWhileApplying(SyncWorld& world, const DeviceSetup& setup, int requests,
                             std::optional<qint64> delayMillis) {
  Child child(world, QStringLiteral("pull"), setup);
  child.readUntil([&] { return child.requests() >= requests || child.said(); });
  Applying applying;
  QElapsedTimer sinceFetched;
  sinceFetched.start();
  if (delayMillis) {
    QThread::msleep(static_cast<unsigned long>(*delayMillis));
  } else {
    child.readUntil([&] { return child.said(); });
    if (child.said()) applying.appliedMillis = sinceFetched.elapsed();
  }
  applying.ran = child.kill();
  return applying;
}

// Every stamped row of the edited tables as (stamp, deleted), by uid.
std::map<QString, std::pair<std::uint64_t, bool>> localRows(SyncDevice& device) {
  std::map<QString, std::pair<std::uint64_t, bool>> rows;
  for (const char* table : {"accounts", "payees", "categories", "transactions"}) {
    for (const std::vector<SqlValue>& row :
         device.rows(QStringLiteral("SELECT uid, max(updated_at, coalesce(deleted_at, 0)), deleted_at IS NOT NULL "
                                    "FROM %1 WHERE updated_at IS NOT NULL")
                         .arg(table))) {
      rows[std::get<QString>(row[0])] = {static_cast<std::uint64_t>(std::get<qint64>(row[1])) * 1000,
                                         std::get<qint64>(row[2]) == 1};
    }
  }
  return rows;
}

std::map<QString, std::pair<std::uint64_t, bool>> cloudRows(SyncDevice& device) {
  std::map<QString, std::pair<std::uint64_t, bool>> rows;
  const QString user = QString::fromLatin1(testing::kHarnessUser);
  const QString doc = QString::fromLatin1(testing::kHarnessDocumentUid);
  QString afterUid;
  std::int64_t afterMicros = 0;
  for (;;) {
    const std::vector<SyncRecordContainer> page =
        await(device.transport()->fetchRecordsUpdatedAfter(user, doc, afterUid, afterMicros));
    for (const SyncRecordContainer& c : page) {
      EXPECT_FALSE(rows.contains(c.recordUid)) << c.recordUid.toStdString();
      rows[c.recordUid] = {c.updatedAtMillis, c.deletedAt};
    }
    if (page.size() < static_cast<std::size_t>(CloudChangeWatcher::kPageSize)) return rows;
    afterUid = page.back().recordUid;
    afterMicros = page.back().serverUpdatedAt.value_or(0);
  }
}

// A device with an account and transactions already in the cloud, and
// edits, deletions and new rows of every kind queued after them.
void preparePushing(SyncWorld& world, const DeviceSetup& setup) {
  SyncDevice a(setup);
  const QString account = a.createAccount(QStringLiteral("Cash"));
  const QString category = a.createCategory(QStringLiteral("Food"));
  std::vector<QString> txs;
  for (std::size_t i = 0; i < kTransactions / 2; ++i) {
    txs.push_back(a.createTransaction(account, QStringLiteral("t%1").arg(i)));
  }
  a.push();
  world.advance(std::chrono::seconds(2));
  a.set("accounts", account, "name", QStringLiteral("Wallet"));
  for (std::size_t i = 0; i < kTransactions / 2; ++i) {
    if (i % 3 == 0) a.set("transactions", txs[i], "comment", QStringLiteral("edited %1").arg(i));
    if (i % 3 == 1) a.remove("transactions", txs[i]);
    if (i % 3 == 2)
      a.setLines(txs[i], {HarnessLine{QStringLiteral("4"), QStringLiteral("a"), category},
                          HarnessLine{QStringLiteral("6"), QStringLiteral("b")}});
    a.createTransaction(account, QStringLiteral("n%1").arg(i));
  }
  a.createPayee(QStringLiteral("Grocer"));
}

TEST(SyncKillTrials, APushKilledAfterAnyAnswerLosesNoEditAndLeavesEachRecordOnce) {
  int requests = 0;
  {
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePushing(world, setup);
    const Ran ran = runChild(world, QStringLiteral("push"), setup, std::nullopt);
    ASSERT_TRUE(ran.output.contains(QStringLiteral("done "))) << ran.output.toStdString();
    requests = ran.requests;
    ASSERT_GE(requests, 2);
  }
  for (int k = 0; k <= requests; ++k) {
    SCOPED_TRACE(k);
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePushing(world, setup);
    const Ran ran = killedAfterAnswer(world, QStringLiteral("push"), setup, k, requests);
    ASSERT_TRUE(ran.killed) << ran.output.toStdString();
    SyncDevice a(setup);
    a.push();
    EXPECT_EQ(a.queueLength(), 0);
    EXPECT_EQ(cloudRows(a), localRows(a));
    SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
    b.pull();
    EXPECT_EQ(b.dump(), a.dump());
  }
}

// The other device's rows in the cloud, more than one page of them, and a
// committed edit of this device's own that it has not pushed yet.
void preparePulling(SyncWorld& world, const DeviceSetup& setup) {
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
  b.pull();
  b.push();
  const QString account = b.createAccount(QStringLiteral("Cash"));
  const QString category = b.createCategory(QStringLiteral("Food"));
  for (std::size_t i = 0; i < kPulledTransactions; ++i) {
    b.createTransaction(account, QStringLiteral("t%1").arg(i), QStringLiteral("10"),
                        {HarnessLine{QStringLiteral("10"), QStringLiteral("l%1").arg(i), category}});
  }
  b.push();
  SyncDevice a(setup);
  a.createPayee(QStringLiteral("Mine"));
}

TEST(SyncKillTrials, APullKilledAfterAnyAnswerLosesNoEditAndAppliesNothingTwice) {
  int requests = 0;
  {
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePulling(world, setup);
    const Ran ran = runChild(world, QStringLiteral("pull"), setup, std::nullopt);
    ASSERT_TRUE(ran.output.contains(QStringLiteral("done "))) << ran.output.toStdString();
    requests = ran.requests;
    ASSERT_GE(requests, 3);
  }
  for (int k = 0; k <= requests; ++k) {
    SCOPED_TRACE(k);
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePulling(world, setup);
    const Ran ran = killedAfterAnswer(world, QStringLiteral("pull"), setup, k, requests);
    ASSERT_TRUE(ran.killed) << ran.output.toStdString();
    SyncDevice a(setup);
    a.pull();
    a.push();
    SyncDevice& b = world.addDevice(QStringLiteral("device-b2"));
    b.pull();
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM transactions"), static_cast<qint64>(kPulledTransactions));
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM transaction_splits"), static_cast<qint64>(kPulledTransactions));
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM payees WHERE name = 'Mine'"), 1);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_pending_apply"), 0);
  }
}

// The apply is one transaction: a kill at any moment of it leaves every
// fetched row or none, and the next pull ends the same as an unbroken one.
TEST(SyncKillTrials, APullKilledAtAnyMomentOfItsApplyLandsWholeOrNotAtAll) {
  int requests = 0;
  qint64 applyMillis = 0;
  {
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePulling(world, setup);
    const Ran counted = runChild(world, QStringLiteral("pull"), setup, std::nullopt);
    ASSERT_TRUE(counted.output.contains(QStringLiteral("done "))) << counted.output.toStdString();
    requests = counted.requests;
  }
  {
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePulling(world, setup);
    const Applying timed = killedWhileApplying(world, setup, requests, std::nullopt);
    ASSERT_TRUE(timed.appliedMillis.has_value()) << timed.ran.output.toStdString();
    applyMillis = std::max<qint64>(*timed.appliedMillis, 10);
  }
  int killedInside = 0;
  for (const int tenth : {0, 3, 6, 9}) {
    SCOPED_TRACE(tenth);
    SyncWorld world;
    const DeviceSetup setup = world.setupFor(QStringLiteral("device-a"));
    preparePulling(world, setup);
    const Applying killed = killedWhileApplying(world, setup, requests, applyMillis * tenth / 10);
    SyncDevice a(setup);
    const qint64 landed = a.count("SELECT COUNT(*) FROM transactions");
    EXPECT_TRUE(landed == 0 || landed == static_cast<qint64>(kPulledTransactions)) << landed;
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM transaction_splits"), landed);
    if (killed.ran.killed && landed == 0) ++killedInside;
    a.pull();
    a.push();
    SyncDevice& b = world.addDevice(QStringLiteral("device-b2"));
    b.pull();
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM transactions"), static_cast<qint64>(kPulledTransactions));
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM payees WHERE name = 'Mine'"), 1);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_pending_apply"), 0);
  }
  // The first moment, right at the end of the fetch, is always before the commit.
  EXPECT_GE(killedInside, 1);
}

}  // namespace
}  // namespace pv
