#include <gtest/gtest.h>

#include <QPromise>

#include <stdexcept>

#include "database/engine/in_flight_calls.h"

namespace pv {
namespace {

// A call the test finishes by hand, settling it as the worker would.
struct HeldCall {
  QPromise<qint64> promise;
  InFlightCalls::Settle settle;
  int starts = 0;

  InFlightCalls::Start starter() {
    return [this](InFlightCalls::Settle given) {
      ++starts;
      promise.start();
      settle = std::move(given);
    };
  }
  void answer(qint64 value) {
    promise.addResult(value);
    end();
  }
  void end() {
    promise.finish();
    settle(promise.future());
  }
};

TEST(InFlightCalls, CallsForOneKeyShareTheRunningOneUntilItEnds) {
  InFlightCalls calls;
  HeldCall first;
  const QFuture<qint64> a = calls.join(QStringLiteral("payee:Bob"), first.starter());
  const QFuture<qint64> b = calls.join(QStringLiteral("payee:Bob"), first.starter());
  HeldCall other;
  const QFuture<qint64> c = calls.join(QStringLiteral("payee:bob"), other.starter());
  EXPECT_EQ(first.starts, 1) << "the second call joins the first";
  EXPECT_EQ(other.starts, 1) << "keys are compared exactly";
  EXPECT_TRUE(calls.pending(QStringLiteral("payee:Bob")));

  first.answer(7);
  EXPECT_EQ(a.result(), 7);
  EXPECT_EQ(b.result(), 7);
  EXPECT_FALSE(calls.pending(QStringLiteral("payee:Bob")));
  EXPECT_FALSE(c.isFinished());

  HeldCall again;
  const QFuture<qint64> d = calls.join(QStringLiteral("payee:Bob"), again.starter());
  EXPECT_EQ(again.starts, 1) << "a finished call frees its key";
  again.answer(8);
  EXPECT_EQ(d.result(), 8);
  other.answer(9);
  EXPECT_EQ(c.result(), 9);
}

TEST(InFlightCalls, AFailureReachesEveryWaiterOnceAndFreesTheKey) {
  InFlightCalls calls;
  HeldCall failing;
  const QFuture<qint64> a = calls.join(QStringLiteral("k"), failing.starter());
  const QFuture<qint64> b = calls.join(QStringLiteral("k"), failing.starter());
  failing.promise.setException(std::make_exception_ptr(std::runtime_error("disk full")));
  failing.end();
  for (const QFuture<qint64>& waiter : {a, b}) {
    EXPECT_THROW((void)waiter.result(), std::runtime_error);
  }
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));

  // A start that throws fails its future and leaves nothing behind.
  const QFuture<qint64> thrown =
      calls.join(QStringLiteral("k"), [](const InFlightCalls::Settle&) { throw std::runtime_error("no worker"); });
  EXPECT_THROW((void)thrown.result(), std::runtime_error);
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));
}

TEST(InFlightCalls, AnAbandonedCallIsCancelledForItsWaitersAndFreesTheKey) {
  InFlightCalls calls;
  // Dropped without an outcome, or settled with a future that has none.
  InFlightCalls::Settle kept;
  const QFuture<qint64> dropped = calls.join(QStringLiteral("k"), [](const InFlightCalls::Settle&) {});
  EXPECT_TRUE(dropped.isCanceled());
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));
  const QFuture<qint64> empty =
      calls.join(QStringLiteral("k"), [&kept](InFlightCalls::Settle settle) { kept = std::move(settle); });
  QPromise<qint64> none;
  none.start();
  none.finish();
  kept(none.future());
  kept(none.future());  // a second outcome is ignored
  EXPECT_TRUE(empty.isCanceled());
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));
}

TEST(InFlightCalls, ACallFinishingAfterTheMapIsGoneStillAnswers) {
  HeldCall held;
  QFuture<qint64> answer;
  {
    InFlightCalls calls;
    answer = calls.join(QStringLiteral("k"), held.starter());
  }
  held.answer(3);
  EXPECT_EQ(answer.result(), 3);
}

}  // namespace
}  // namespace pv
