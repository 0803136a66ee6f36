#include "core/future_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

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

}  // namespace
}  // namespace pv
