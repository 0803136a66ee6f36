#include <gtest/gtest.h>

#include <QPromise>

#include <chrono>

#include "core/testing/fake_clock.h"
#include "database/engine/lifecycle_gates.h"
#include "database/engine/state_error.h"
#include "database_doubles.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

// A task the test ends by hand: its owner tells the gates however it ended.
struct ManualTask {
  LifecycleGates::Done done;
  void complete() { done(); }
};

bool resolvedWith(const QFuture<bool>& future, bool value) { return future.isFinished() && future.result() == value; }

class LifecycleGatesTest : public ::testing::Test {
 protected:
  FakeClock clock;
  LifecycleGates gates{clock};
};

TEST_F(LifecycleGatesTest, StashWaitOnAGateNeverArmedReturnsAtOnce) {
  EXPECT_TRUE(resolvedWith(gates.waitForImportStashCleanup(), true));
  EXPECT_FALSE(gates.importStashCleanupPending());
  gates.beginClose([] {});
  EXPECT_TRUE(resolvedWith(gates.waitForImportStashCleanup(), false));
}

TEST_F(LifecycleGatesTest, ArmedCleanupThatNeverStartsIsAwaitedFor60Seconds) {
  gates.armImportStashCleanup();
  auto wait = gates.waitForImportStashCleanup();
  clock.advance(59'999ms);
  EXPECT_FALSE(wait.isFinished());
  clock.advance(1ms);
  EXPECT_TRUE(resolvedWith(wait, true));
  EXPECT_TRUE(gates.importStashCleanupPending());
  EXPECT_FALSE(gates.importStashCleanupHasStarted());
  gates.beginClose([] {});
  EXPECT_FALSE(gates.importStashCleanupPending());
}

TEST_F(LifecycleGatesTest, StartedCleanupIsAwaitedToItsEnd) {
  gates.armImportStashCleanup();
  auto wait = gates.waitForImportStashCleanup();
  clock.advance(10s);
  gates.importStashCleanupStarted();
  EXPECT_TRUE(gates.importStashCleanupHasStarted());
  clock.advance(5min);
  EXPECT_FALSE(wait.isFinished());
  gates.importStashCleanupFinished();
  EXPECT_TRUE(resolvedWith(wait, true));
  EXPECT_EQ(clock.elapsedMs(), 310'000);
  EXPECT_FALSE(gates.importStashCleanupPending());
}

TEST_F(LifecycleGatesTest, FinishingWithoutStartFiresStartFirst) {
  gates.importStashCleanupFinished();  // not armed: nothing
  EXPECT_FALSE(gates.importStashCleanupHasStarted());
  gates.armImportStashCleanup();
  gates.importStashCleanupFinished();
  EXPECT_TRUE(gates.importStashCleanupHasStarted());
  EXPECT_FALSE(gates.importStashCleanupPending());
}

TEST_F(LifecycleGatesTest, OpenStepThatNeverCompletesIsAwaitedFor60Seconds) {
  ManualTask step;
  step.done = gates.addOpenStep();
  EXPECT_TRUE(gates.openStepsPending());
  auto wait = gates.waitForOpenSteps();
  clock.advance(59s);
  EXPECT_FALSE(wait.isFinished());
  clock.advance(1s);
  EXPECT_TRUE(resolvedWith(wait, true));
  EXPECT_TRUE(gates.openStepsPending());
}

TEST_F(LifecycleGatesTest, OpenStepsWaitTakesUpStepsAddedMeanwhile) {
  ManualTask first;
  ManualTask second;
  first.done = gates.addOpenStep();
  auto wait = gates.waitForOpenSteps();
  second.done = gates.addOpenStep();
  clock.advance(10s);
  first.complete();
  EXPECT_FALSE(wait.isFinished());
  second.complete();
  EXPECT_TRUE(resolvedWith(wait, true));
  EXPECT_FALSE(gates.openStepsPending());
}

TEST_F(LifecycleGatesTest, OpenStepsWaitFirstWaitsForTheStashCleanup) {
  gates.armImportStashCleanup();
  gates.importStashCleanupStarted();
  ManualTask step;
  step.done = gates.addOpenStep();
  auto wait = gates.waitForOpenSteps();
  step.complete();
  clock.advance(2min);
  EXPECT_FALSE(wait.isFinished());
  gates.importStashCleanupFinished();
  EXPECT_TRUE(resolvedWith(wait, true));
}

TEST_F(LifecycleGatesTest, FirstPullWaitEndsAtThePullOrAtClose) {
  auto beforePull = gates.waitForFirstPull();
  EXPECT_FALSE(gates.hasPulledThisOpen());
  clock.advance(1h);
  EXPECT_FALSE(beforePull.isFinished());
  gates.markPulled();
  gates.markPulled();
  EXPECT_TRUE(resolvedWith(beforePull, true));
  EXPECT_TRUE(gates.hasPulledThisOpen());

  LifecycleGates other(clock);
  auto released = other.waitForFirstPull();
  other.beginClose([] {});
  EXPECT_TRUE(resolvedWith(released, false));
  EXPECT_TRUE(resolvedWith(other.waitForFirstPull(), false));
  gates.beginClose([] {});
  EXPECT_TRUE(resolvedWith(gates.waitForFirstPull(), false));
}

TEST_F(LifecycleGatesTest, CloseWaitsForBackgroundWorkAtMost15SecondsThenReleasesTheStashGate) {
  ManualTask stuck;
  stuck.done = gates.addBackgroundWork();
  gates.armImportStashCleanup();
  gates.importStashCleanupStarted();
  auto stashWait = gates.waitForImportStashCleanup();
  bool closedConnection = false;
  gates.beginClose([&] { closedConnection = true; });
  EXPECT_TRUE(gates.isClosed());
  clock.advance(14'999ms);
  EXPECT_FALSE(closedConnection);
  EXPECT_FALSE(stashWait.isFinished());
  clock.advance(1ms);
  EXPECT_TRUE(closedConnection);
  EXPECT_TRUE(resolvedWith(stashWait, false));
}

TEST_F(LifecycleGatesTest, CloseGoesOnAsSoonAsBackgroundWorkCompletes) {
  ManualTask work;
  work.done = gates.addBackgroundWork();
  int closedCount = 0;
  gates.beginClose([&] { ++closedCount; });
  clock.advance(3s);
  work.complete();
  EXPECT_EQ(closedCount, 1);
  gates.beginClose([&] { ++closedCount; });
  clock.advance(1min);
  EXPECT_EQ(closedCount, 1);
}

TEST(AppDatabaseClose, ClosesTheConnectionAfterTheGates) {
  testing::DatabaseFixture f;
  auto db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
  db->setSetting(QStringLiteral("k"), QStringLiteral("v")).waitForFinished();
  ManualTask stuck;
  stuck.done = db->gates().addBackgroundWork();
  auto firstPull = db->gates().waitForFirstPull();
  auto closed = db->close();
  EXPECT_TRUE(resolvedWith(firstPull, false));
  // The connection still serves the background work until the limit.
  EXPECT_EQ(db->getSetting(QStringLiteral("k")).result(), std::optional<QString>(QStringLiteral("v")));
  EXPECT_FALSE(closed.isFinished());
  f.clock.advance(15s);
  closed.waitForFinished();
  EXPECT_THROW((void)db->getSetting(QStringLiteral("k")).result(), DatabaseClosedError);
  EXPECT_TRUE(resolvedWith(db->gates().waitForOpenSteps(), false));
}

}  // namespace
}  // namespace pv
