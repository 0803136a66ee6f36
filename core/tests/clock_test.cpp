#include "core/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <QTimeZone>
#include <string>
#include <vector>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using std::chrono::milliseconds;

TEST(FakeClock, FiresTimersInDueOrderAtTheirDueTime) {
  FakeClock clock;
  std::vector<std::string> log;
  auto record = [&](std::string name) {
    return [&log, &clock, name] { log.push_back(name + "@" + std::to_string(clock.elapsedMs())); };
  };
  auto late = clock.startTimer(milliseconds(300), record("late"));
  auto first = clock.startTimer(milliseconds(100), record("first"));
  auto tie = clock.startTimer(milliseconds(100), record("tie"));  // same due: start order
  auto negative = clock.startTimer(milliseconds(-5), record("now"));

  clock.advance(milliseconds(250));
  EXPECT_EQ(log, (std::vector<std::string>{"now@0", "first@100", "tie@100"}));
  EXPECT_EQ(clock.elapsedMs(), 250);
  EXPECT_TRUE(late->isActive());
  EXPECT_FALSE(first->isActive());
  EXPECT_EQ(clock.nextDue(), milliseconds(50));
  EXPECT_TRUE(clock.advanceToNextTimer());
  EXPECT_EQ(log.back(), "late@300");
  EXPECT_FALSE(clock.advanceToNextTimer());
}

TEST(FakeClock, CancelledAndDroppedTimersNeverFire) {
  FakeClock clock;
  int fired = 0;
  auto cancelled = clock.startTimer(milliseconds(10), [&] { ++fired; });
  clock.startTimer(milliseconds(10), [&] { ++fired; }).reset();  // a dropped handle cancels
  // A callback that cancels a timer due at the same moment wins over it.
  std::unique_ptr<Timer> victim;
  auto killer = clock.startTimer(milliseconds(20), [&] { victim.reset(); });
  victim = clock.startTimer(milliseconds(20), [&] { ++fired; });
  cancelled->cancel();
  cancelled->cancel();
  EXPECT_FALSE(cancelled->isActive());
  clock.advance(milliseconds(100));
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClock, TimersStartedInsideCallbacksFireWithinTheSameAdvance) {
  FakeClock clock;
  std::vector<std::int64_t> at;
  std::unique_ptr<Timer> chained;
  std::function<void()> step = [&] {
    at.push_back(clock.elapsedMs());
    if (at.size() < 4) chained = clock.startTimer(milliseconds(40), step);
  };
  chained = clock.startTimer(milliseconds(40), step);
  clock.advance(milliseconds(130));
  EXPECT_EQ(at, (std::vector<std::int64_t>{40, 80, 120}));
  EXPECT_TRUE(chained->isActive());
  clock.advance(milliseconds(30));
  EXPECT_EQ(at.back(), 160);
}

TEST(FakeClock, NowAndUniformAreScripted) {
  const QDateTime start(QDate(2030, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
  FakeClock clock(start);
  EXPECT_EQ(clock.now(), start);
  clock.advance(milliseconds(1500));
  EXPECT_EQ(clock.now(), start.addMSecs(1500));
  EXPECT_EQ(clock.nextUniform(), 0.0);
  clock.setUniform(0.25);
  clock.queueUniform({0.9, 0.1});
  EXPECT_EQ(clock.nextUniform(), 0.9);
  EXPECT_EQ(clock.nextUniform(), 0.1);
  EXPECT_EQ(clock.nextUniform(), 0.25);
}

TEST(FakeClock, HandlesMayOutliveTheClock) {
  std::unique_ptr<Timer> handle;
  {
    FakeClock clock;
    handle = clock.startTimer(milliseconds(5), [] {});
  }
  EXPECT_FALSE(handle->isActive());
  handle->cancel();
}

TEST(SystemClock, FiresOnItsThreadAndHonoursCancel) {
  testsupport::ensureApplication();
  SystemClock clock;
  std::vector<int> fired;
  QThread* firedOn = nullptr;
  auto cancelled = clock.startTimer(milliseconds(0), [&] { fired.push_back(1); });
  auto kept = clock.startTimer(milliseconds(1), [&] {
    fired.push_back(2);
    firedOn = QThread::currentThread();
  });
  cancelled->cancel();
  ASSERT_TRUE(testsupport::spinUntil([&] { return !kept->isActive(); }));
  EXPECT_EQ(fired, std::vector<int>{2});
  EXPECT_EQ(firedOn, QThread::currentThread());

  // Started from another thread, the callback still runs here.
  std::unique_ptr<Timer> remote;
  bool remoteFired = false;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    remote = clock.startTimer(milliseconds(0), [&] {
      remoteFired = true;
      firedOn = QThread::currentThread();
    });
  }));
  worker->start();
  worker->wait();
  ASSERT_TRUE(testsupport::spinUntil([&] { return remoteFired; }));
  EXPECT_EQ(firedOn, QThread::currentThread());

  const double r = clock.nextUniform();
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
  EXPECT_LE(std::abs(clock.now().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
}

}  // namespace
}  // namespace pv
