#include "core/future_watch.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/tests/test_application.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// A future finished by another thread with `finish`.
template <class T, class Finish>
QFuture<T> finishedElsewhere(Finish finish) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  std::thread([promise, finish] {
    finish(*promise);
    promise->finish();
  }).detach();
  return future;
}

TEST(FutureWatch, SettledOnTheContextKeepsTheResultTheFailureAndTheCancellation) {
  testsupport::ensureApplication();
  QObject context;
  QFuture<int> value = settledOn(&context, finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(7); }));
  QFuture<int> failed = settledOn(&context, finishedElsewhere<int>([](QPromise<int>& p) {
    p.setException(std::make_exception_ptr(std::runtime_error("refused")));
  }));
  QFuture<int> cancelled = settledOn(&context, finishedElsewhere<int>([](QPromise<int>& p) { p.future().cancel(); }));
  int continued = 0;
  QFuture<void> next = value.then(&context, [&continued](int v) { continued += v; });
  ASSERT_TRUE(spinUntil([&] { return next.isFinished() && failed.isFinished() && cancelled.isFinished(); }));
  EXPECT_EQ(value.result(), 7);
  EXPECT_EQ(continued, 7);
  EXPECT_EQ(failureOf(value), nullptr);
  try {
    failed.waitForFinished();
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "refused");
  }
  EXPECT_TRUE(cancelled.isCanceled());
  EXPECT_EQ(cancelled.resultCount(), 0);
}

TEST(FutureWatch, NothingRunsForAnOwnerThatWentFirst) {
  testsupport::ensureApplication();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  bool ran = false;
  QFuture<void> settled;
  {
    QObject owner;
    whenFinished(&owner, promise->future(), [&ran](const QFuture<void>&) { ran = true; });
    settled = settledOn(&owner, promise->future());
  }
  promise->finish();
  ASSERT_TRUE(spinUntil([&] { return settled.isFinished(); }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(settled.isCanceled());
}

// The shape that crashed with Qt's own unwrap: a cancelled or valueless
// source is handed over unread; a step's value, future or throw decides the
// result; a chain begun on a pool thread still runs on the owner's.
TEST(FutureWatch, ContinuedChainsSeeEveryOutcomeOnTheOwnersThread) {
  testsupport::ensureApplication();
  QObject owner;
  const auto outcome = [&owner](QFuture<int> source) {
    return continueOn(&owner, std::move(source), [&owner](const QFuture<int>& ended) {
      EXPECT_EQ(QThread::currentThread(), owner.thread());
      if (!holdsValue(ended)) return QtFuture::makeReadyFuture(-1);
      const int value = ended.result();
      if (value == 0) throw std::runtime_error("zero");
      return continueOn(&owner, finishedElsewhere<int>([value](QPromise<int>& p) { p.addResult(value * 10); }),
                        [](const QFuture<int>& inner) { return inner.result() + 1; });
    });
  };
  QFuture<int> value = outcome(finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(4); }));
  QFuture<int> cancelled = outcome(finishedElsewhere<int>([](QPromise<int>& p) { p.future().cancel(); }));
  QFuture<int> valueless = outcome(finishedElsewhere<int>([](QPromise<int>&) {}));
  QFuture<int> thrown = outcome(finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(0); }));
  QFuture<int> fromPool;
  std::thread([&] { fromPool = outcome(finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(2); })); }).join();
  ASSERT_TRUE(spinUntil([&] {
    return value.isFinished() && cancelled.isFinished() && valueless.isFinished() && thrown.isFinished() &&
           fromPool.isFinished();
  }));
  EXPECT_EQ(value.result(), 41);
  EXPECT_EQ(cancelled.result(), -1);
  EXPECT_EQ(valueless.result(), -1);
  EXPECT_EQ(fromPool.result(), 21);
  EXPECT_FALSE(holdsValue(thrown));
  EXPECT_NE(failureOf(thrown), nullptr);
}

TEST(FutureWatch, AContinuedChainWhoseOwnerWentFirstEndsCancelled) {
  testsupport::ensureApplication();
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  bool ran = false;
  QFuture<void> chained;
  {
    QObject owner;
    chained = continueOn(&owner, promise->future(), [&ran](const QFuture<int>&) { ran = true; });
  }
  promise->addResult(1);
  promise->finish();
  ASSERT_TRUE(spinUntil([&] { return chained.isFinished(); }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(chained.isCanceled());
}

// `fn` runs only for a value; a failure or a cancellation reaches the result
// untouched, as with Qt's own then.
TEST(FutureWatch, ThenOnCallsOnlyForAValueAndPassesFailuresAndCancellationsOn) {
  testsupport::ensureApplication();
  QObject owner;
  int calls = 0;
  const auto doubled = [&](QFuture<int> source) {
    return thenOn(&owner, std::move(source), [&](int v) {
      ++calls;
      return finishedElsewhere<int>([v](QPromise<int>& p) { p.addResult(v * 2); });
    });
  };
  QFuture<int> value = doubled(finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(21); }));
  QFuture<int> failed = doubled(finishedElsewhere<int>([](QPromise<int>& p) {
    p.setException(std::make_exception_ptr(std::runtime_error("refused")));
  }));
  QFuture<int> cancelled = doubled(finishedElsewhere<int>([](QPromise<int>& p) { p.future().cancel(); }));
  bool ranAfterVoid = false;
  QFuture<void> afterVoid =
      thenOn(&owner, finishedElsewhere<void>([](QPromise<void>&) {}), [&ranAfterVoid] { ranAfterVoid = true; });
  ASSERT_TRUE(spinUntil([&] {
    return value.isFinished() && failed.isFinished() && cancelled.isFinished() && afterVoid.isFinished();
  }));
  EXPECT_EQ(value.result(), 42);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(failureOf(failed), nullptr);
  EXPECT_TRUE(cancelled.isCanceled());
  EXPECT_FALSE(holdsValue(cancelled));
  EXPECT_TRUE(ranAfterVoid);
}

// A failure gives the fallback; a value and a cancellation pass on untouched.
TEST(FutureWatch, RecoverOnReplacesOnlyAFailure) {
  testsupport::ensureApplication();
  QObject owner;
  const auto recovered = [&](QFuture<int> source) { return recoverOn(&owner, std::move(source), [] { return -1; }); };
  QFuture<int> value = recovered(finishedElsewhere<int>([](QPromise<int>& p) { p.addResult(7); }));
  QFuture<int> failed = recovered(finishedElsewhere<int>([](QPromise<int>& p) {
    p.setException(std::make_exception_ptr(std::runtime_error("unreadable")));
  }));
  QFuture<int> cancelled = recovered(finishedElsewhere<int>([](QPromise<int>& p) { p.future().cancel(); }));
  ASSERT_TRUE(spinUntil([&] { return value.isFinished() && failed.isFinished() && cancelled.isFinished(); }));
  EXPECT_EQ(value.result(), 7);
  EXPECT_EQ(failed.result(), -1);
  EXPECT_FALSE(holdsValue(cancelled));
}

// Thousands of watches and settled copies attached while another thread is
// finishing their futures: each action runs exactly once, with the value.
TEST(FutureWatch, AttachesRacingAFinishingThreadRunEachActionOnce) {
  testsupport::ensureApplication();
  constexpr int kCount = 4000;
  std::vector<std::shared_ptr<QPromise<int>>> promises;
  for (int i = 0; i < kCount; ++i) {
    promises.push_back(std::make_shared<QPromise<int>>());
    promises.back()->start();
  }
  QObject owner;
  std::vector<int> runs(kCount, 0);
  std::vector<QFuture<int>> settled;
  std::atomic<bool> go = false;
  std::thread finisher([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kCount; ++i) {
      promises[static_cast<std::size_t>(i)]->addResult(i);
      promises[static_cast<std::size_t>(i)]->finish();
    }
  });
  go = true;
  for (int i = 0; i < kCount; ++i) {
    const QFuture<int> future = promises[static_cast<std::size_t>(i)]->future();
    whenFinished(&owner, future, [&runs, i](const QFuture<int>& done) {
      if (done.result() == i) ++runs[static_cast<std::size_t>(i)];
    });
    settled.push_back(settledOn(&owner, future));
  }
  finisher.join();
  ASSERT_TRUE(spinUntil([&] {
    for (const QFuture<int>& future : settled) {
      if (!future.isFinished()) return false;
    }
    return std::all_of(runs.begin(), runs.end(), [](int n) { return n >= 1; });
  }));
  QCoreApplication::processEvents();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
    EXPECT_EQ(settled[static_cast<std::size_t>(i)].result(), i);
  }
}

}  // namespace
}  // namespace pv
