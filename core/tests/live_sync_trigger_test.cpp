#include "core/live_sync_trigger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <optional>
#include <vector>

#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using std::chrono::milliseconds;

class DocumentRevoked : public Error {
 public:
  DocumentRevoked() : Error("revoked") {}
};

// A head-marker listener: each subscription first repeats the current
// marker, as the document store's listener does.
class FakeHead {
 public:
  class Subscription final : public MarkerSubscription {
   public:
    Subscription(FakeHead& head, int id) : head_(head), id_(id) {}
    void cancel() override {
      if (head_.activeId_ == id_) head_.active_.reset();
    }

   private:
    FakeHead& head_;
    int id_;
  };

  LiveSyncTrigger::Listen listen() {
    return [this](MarkerHandlers handlers) -> std::unique_ptr<MarkerSubscription> {
      ++listens;
      if (throwOnListen > 0) {
        --throwOnListen;
        throw SocketException("unreachable");
      }
      auto subscription = std::make_unique<Subscription>(*this, ++lastId_);
      active_ = handlers;
      activeId_ = lastId_;
      if (current_) handlers.onMarker(*current_);
      if (failOnSubscribe && active_) handlers.onError(std::make_exception_ptr(SocketException("dropped")));
      return subscription;
    };
  }

  void set(const QString& marker) {
    current_ = marker;
    if (active_) MarkerHandlers(*active_).onMarker(marker);
  }
  void fail() { MarkerHandlers(*active_).onError(std::make_exception_ptr(SocketException("reset"))); }
  void end() { MarkerHandlers(*active_).onDone(); }
  [[nodiscard]] bool attached() const { return active_.has_value(); }

  int listens = 0;
  int throwOnListen = 0;
  bool failOnSubscribe = false;

 private:
  std::optional<QString> current_;
  std::optional<MarkerHandlers> active_;
  int activeId_ = 0;
  int lastId_ = 0;
};

struct Report {
  LiveSyncPhase phase;
  int attempt;
  bool willRetry;
  std::int64_t at;
  friend bool operator==(const Report&, const Report&) = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << toString(r.phase).toStdString() << " #" << r.attempt << (r.willRetry ? " retry" : " final")
            << " @" << r.at;
}

class LiveSyncTriggerTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ensureApplication(); }

  void make(LiveSyncTrigger::IsUnretryable isUnretryable = {}) {
    trigger = std::make_unique<LiveSyncTrigger>(
        head.listen(),
        [this]() -> QFuture<void> {
          runStarts.push_back(clock.elapsedMs());
          if (throwOnRun) throw ClientException("cannot start");
          running = std::make_shared<QPromise<void>>();
          running->start();
          return running->future();
        },
        std::move(isUnretryable),
        [this](std::exception_ptr, const LiveSyncFailure& f) {
          reports.push_back({f.phase, f.attempt, f.willRetry, clock.elapsedMs()});
          if (destroyOnFailure) trigger.reset();
        },
        clock);
  }

  void finishRun(std::exception_ptr error = nullptr) {
    ASSERT_TRUE(running);
    auto promise = std::move(running);
    if (error) promise->setException(error);
    promise->finish();
    // The trigger hears of the end through posted events, as on the UI loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void advanceTo(std::int64_t ms) { clock.advance(milliseconds(ms - clock.elapsedMs())); }

  FakeClock clock;
  FakeHead head;
  std::vector<std::int64_t> runStarts;
  std::vector<Report> reports;
  std::shared_ptr<QPromise<void>> running;
  bool throwOnRun = false;
  bool destroyOnFailure = false;
  std::unique_ptr<LiveSyncTrigger> trigger;
};

using Starts = std::vector<std::int64_t>;

TEST_F(LiveSyncTriggerTest, RunsOnceAfterTheDebounceAndIgnoresTheRepeatedMarker) {
  make();
  trigger->start();
  EXPECT_EQ(head.listens, 1);
  head.set("a");
  advanceTo(2999);
  EXPECT_TRUE(runStarts.empty());
  advanceTo(3000);
  EXPECT_EQ(runStarts, Starts{3000});
  EXPECT_FALSE(head.attached());  // no markers are taken during a run

  advanceTo(4000);
  finishRun();
  EXPECT_EQ(head.listens, 2);  // re-attached; it repeats "a", which is no change
  advanceTo(60'000);
  EXPECT_EQ(runStarts, Starts{3000});
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(LiveSyncTriggerTest, TheFirstMarkerAfterAStartAlwaysRuns) {
  make();
  head.set("a");
  trigger->start();  // the repeated "a" is the first marker seen
  advanceTo(3000);
  ASSERT_EQ(runStarts, Starts{3000});
  finishRun();
  advanceTo(20'000);
  trigger->stop();
  trigger->start();  // "a" again, but the last marker was forgotten
  advanceTo(23'000);
  EXPECT_EQ(runStarts, (Starts{3000, 23'000}));
}

TEST_F(LiveSyncTriggerTest, ABurstRunsAtTheMaximumWaitAfterItsFirstMarker) {
  make();
  trigger->start();
  for (int second = 0; second < 60; ++second) {
    head.set(QString::number(second));
    clock.advance(milliseconds(1000));
  }
  EXPECT_EQ(runStarts, Starts{30'000});
}

TEST_F(LiveSyncTriggerTest, AMarkerChangedDuringARunRunsAgainAfterTheCoolDown) {
  make();
  trigger->start();
  head.set("a");
  advanceTo(3000);
  head.set("b");  // unseen: the listener is detached
  advanceTo(4000);
  finishRun();
  // The re-attached listener repeats "b", a change: the debounce ends at
  // 7 s, inside the cool-down, so the run waits for 13 s.
  advanceTo(12'999);
  EXPECT_EQ(runStarts, Starts{3000});
  advanceTo(13'000);
  EXPECT_EQ(runStarts, (Starts{3000, 13'000}));
}

TEST_F(LiveSyncTriggerTest, FiresDuringTheCoolDownHappenOnceAtItsEnd) {
  make();
  trigger->start();
  head.set("a");
  advanceTo(3000);
  finishRun();
  head.set("b");  // debounce fires at 6 s: deferred
  advanceTo(6500);
  head.set("c");  // fires again at 9.5 s: still one pending fire
  advanceTo(13'000);
  EXPECT_EQ(runStarts, (Starts{3000, 13'000}));
  finishRun();
  advanceTo(120'000);
  EXPECT_EQ(runStarts, (Starts{3000, 13'000}));
}

TEST_F(LiveSyncTriggerTest, FailedRunsRetryWithBackOffBehindTheCoolDown) {
  make();
  trigger->start();
  head.set("a");
  advanceTo(3000);
  finishRun(std::make_exception_ptr(HttpStatusException(503)));
  // Retry after 2.5 s falls in the cool-down, so the run waits until 13 s.
  advanceTo(13'000);
  ASSERT_EQ(runStarts, (Starts{3000, 13'000}));
  EXPECT_EQ(head.listens, 1);  // the listener stays detached until a run succeeds
  advanceTo(14'000);
  finishRun(std::make_exception_ptr(HttpStatusException(503)));
  // The retry 5 s after the second failure (19 s) waits for the cool-down: 23 s.
  advanceTo(23'000);
  ASSERT_EQ(runStarts, (Starts{3000, 13'000, 23'000}));
  finishRun();
  EXPECT_EQ(head.listens, 2);
  EXPECT_EQ(reports, (std::vector<Report>{{LiveSyncPhase::run, 1, true, 3000},
                                          {LiveSyncPhase::run, 2, true, 14'000}}));
  // The success reset the count: the next failure is the first again.
  head.set("b");
  advanceTo(40'000);
  ASSERT_EQ(runStarts.size(), 4U);
  finishRun(std::make_exception_ptr(TimeoutException("slow")));
  EXPECT_EQ(reports.back(), (Report{LiveSyncPhase::run, 1, true, 40'000}));
}

TEST_F(LiveSyncTriggerTest, AnUnretryableFailureHaltsUntilRestarted) {
  make([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const DocumentRevoked&) {
      return true;
    } catch (...) {
      return false;
    }
  });
  trigger->start();
  head.set("a");
  advanceTo(3000);
  finishRun(std::make_exception_ptr(DocumentRevoked()));
  EXPECT_EQ(reports, (std::vector<Report>{{LiveSyncPhase::run, 1, false, 3000}}));
  head.set("b");
  advanceTo(600'000);
  EXPECT_EQ(runStarts, Starts{3000});
  EXPECT_EQ(head.listens, 1);
  EXPECT_EQ(clock.pendingTimers(), 0);

  trigger->stop();
  trigger->start();
  advanceTo(603'000);
  EXPECT_EQ(runStarts, (Starts{3000, 603'000}));
}

TEST_F(LiveSyncTriggerTest, ARunThatThrowsAtOnceIsAFailedRun) {
  make();
  throwOnRun = true;
  trigger->start();
  head.set("a");
  advanceTo(3000);
  EXPECT_EQ(reports, (std::vector<Report>{{LiveSyncPhase::run, 1, true, 3000}}));
  throwOnRun = false;
  advanceTo(13'000);
  EXPECT_EQ(runStarts, (Starts{3000, 13'000}));
}

TEST_F(LiveSyncTriggerTest, ListenFailuresBackOffAndAMarkerResetsTheCount) {
  struct Case {
    double r;
    Starts listens;
  };
  const Case cases[] = {{0.0, {0, 2500, 7500, 17'500}}, {0.5, {0, 3750, 11'250, 26'250}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    FakeClock local;
    local.setUniform(c.r);
    FakeHead failing;
    failing.throwOnListen = 3;
    Starts listenedAt;
    std::vector<Report> seen;
    LiveSyncTrigger::Listen listen = failing.listen();
    LiveSyncTrigger t(
        [&](MarkerHandlers h) {
          listenedAt.push_back(local.elapsedMs());
          return listen(std::move(h));
        },
        [] { return QtFuture::makeReadyFuture(); }, {},
        [&](std::exception_ptr, const LiveSyncFailure& f) {
          seen.push_back({f.phase, f.attempt, f.willRetry, local.elapsedMs()});
        },
        local);
    t.start();
    local.advance(milliseconds(60'000));
    EXPECT_EQ(listenedAt, c.listens);
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[2], (Report{LiveSyncPhase::listen, 3, true, c.listens[2]}));
    // A marker on the healthy listener resets the count: the next error is
    // the first again.
    failing.set("m");
    failing.fail();
    EXPECT_EQ(seen.back().attempt, 1);
  }
}

TEST_F(LiveSyncTriggerTest, AStreamErrorIsReportedAndItsEndIsNot) {
  make();
  trigger->start();
  head.fail();
  EXPECT_FALSE(head.attached());
  EXPECT_EQ(reports, (std::vector<Report>{{LiveSyncPhase::listen, 1, true, 0}}));
  advanceTo(2500);
  EXPECT_EQ(head.listens, 2);
  head.end();
  EXPECT_EQ(reports.size(), 1U);
  advanceTo(7499);
  EXPECT_EQ(head.listens, 2);
  advanceTo(7500);  // the end counted as a second failure: 5 s
  EXPECT_EQ(head.listens, 3);
  EXPECT_TRUE(head.attached());
}

TEST_F(LiveSyncTriggerTest, AnErrorDuringSubscribeDropsThatSubscription) {
  make();
  head.failOnSubscribe = true;
  trigger->start();
  EXPECT_FALSE(head.attached());
  EXPECT_EQ(reports.size(), 1U);
  head.failOnSubscribe = false;
  advanceTo(2500);
  EXPECT_TRUE(head.attached());
}

TEST_F(LiveSyncTriggerTest, StopDuringARunLeavesNothingBehind) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    runStarts.clear();
    reports.clear();
    make();
    trigger->start();
    head.set(fails ? "x" : "y");
    clock.advance(milliseconds(3000));
    ASSERT_EQ(runStarts.size(), 1U);
    const int listens = head.listens;
    trigger->stop();
    EXPECT_EQ(clock.pendingTimers(), 0);
    finishRun(fails ? std::make_exception_ptr(SocketException("reset")) : nullptr);
    EXPECT_EQ(head.listens, listens);
    EXPECT_TRUE(reports.empty());
    clock.advance(milliseconds(600'000));
    EXPECT_EQ(runStarts.size(), 1U);
  }
}

TEST_F(LiveSyncTriggerTest, TheOwnerMayDestroyTheTriggerFromTheFailureCallback) {
  make();
  destroyOnFailure = true;
  trigger->start();
  head.set("a");
  advanceTo(3000);
  finishRun(std::make_exception_ptr(SocketException("reset")));
  EXPECT_EQ(trigger, nullptr);
  EXPECT_EQ(reports.size(), 1U);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(LiveSyncPhase, TextForm) {
  EXPECT_EQ(toString(LiveSyncPhase::listen), QStringLiteral("LiveSyncPhase.listen"));
  EXPECT_EQ(toString(LiveSyncPhase::run), QStringLiteral("LiveSyncPhase.run"));
  const LiveSyncTiming timing;
  EXPECT_EQ(timing.debounce, milliseconds(3000));
  EXPECT_EQ(timing.maxWait, milliseconds(30'000));
  EXPECT_EQ(timing.coolDown, milliseconds(10'000));
  EXPECT_EQ(timing.retry.baseDelay(), milliseconds(5000));
  EXPECT_EQ(timing.retry.maxDelay(), milliseconds(300'000));
}

}  // namespace
}  // namespace pv
