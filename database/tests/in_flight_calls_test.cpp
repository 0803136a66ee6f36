#include <gtest/gtest.h>

#include <QPromise>

#include <stdexcept>

#include "database/engine/in_flight_calls.h"

namespace pv {
namespace {

// A call the test finishes by hand.
struct HeldCall {
  QPromise<qint64> promise;
  int starts = 0;

  std::function<QFuture<qint64>()> starter() {
    return [this] {
      ++starts;
      promise.start();
      return promise.future();
    };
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

  first.promise.addResult(7);
  first.promise.finish();
  EXPECT_EQ(a.result(), 7);
  EXPECT_EQ(b.result(), 7);
  EXPECT_FALSE(calls.pending(QStringLiteral("payee:Bob")));
  EXPECT_FALSE(c.isFinished());

  HeldCall again;
  const QFuture<qint64> d = calls.join(QStringLiteral("payee:Bob"), again.starter());
  EXPECT_EQ(again.starts, 1) << "a finished call frees its key";
  again.promise.addResult(8);
  again.promise.finish();
  EXPECT_EQ(d.result(), 8);
  other.promise.addResult(9);
  other.promise.finish();
  EXPECT_EQ(c.result(), 9);
}

TEST(InFlightCalls, AFailureReachesEveryWaiterOnceAndFreesTheKey) {
  InFlightCalls calls;
  HeldCall failing;
  const QFuture<qint64> a = calls.join(QStringLiteral("k"), failing.starter());
  const QFuture<qint64> b = calls.join(QStringLiteral("k"), failing.starter());
  failing.promise.setException(std::make_exception_ptr(std::runtime_error("disk full")));
  failing.promise.finish();
  for (const QFuture<qint64>& waiter : {a, b}) {
    EXPECT_THROW((void)waiter.result(), std::runtime_error);
  }
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));

  // A start that throws fails its future and leaves nothing behind.
  const QFuture<qint64> thrown =
      calls.join(QStringLiteral("k"), []() -> QFuture<qint64> { throw std::runtime_error("no worker"); });
  EXPECT_THROW((void)thrown.result(), std::runtime_error);
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));
}

TEST(InFlightCalls, AnAbandonedCallIsCancelledForItsWaitersAndFreesTheKey) {
  InFlightCalls calls;
  QFuture<qint64> waiter;
  {
    QPromise<qint64> dropped;
    waiter = calls.join(QStringLiteral("k"), [&] {
      dropped.start();
      return dropped.future();
    });
  }
  EXPECT_TRUE(waiter.isCanceled());
  EXPECT_FALSE(calls.pending(QStringLiteral("k")));
}

TEST(InFlightCalls, ACallFinishingAfterTheMapIsGoneStillAnswers) {
  HeldCall held;
  QFuture<qint64> answer;
  {
    InFlightCalls calls;
    answer = calls.join(QStringLiteral("k"), held.starter());
  }
  held.promise.addResult(3);
  held.promise.finish();
  EXPECT_EQ(answer.result(), 3);
}

}  // namespace
}  // namespace pv
