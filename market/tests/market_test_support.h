// Helpers shared by the market tests.
#pragma once

#include <QFuture>

#include <gtest/gtest.h>

#include <chrono>

#include "core/resilience.h"
#include "core/tests/test_application.h"

namespace pv::market_testing {

// The future's result once it finished; fails the test when it never does.
template <class T>
T settled(QFuture<T> future) {
  EXPECT_TRUE(testsupport::spinUntil([&] { return future.isFinished(); }));
  return future.result();
}

// Four quick tries without jitter, so a test's waits stay short and fixed.
inline constexpr RetryPolicy kNoJitter(4, std::chrono::milliseconds(1), std::chrono::milliseconds(4), 0.0);

}  // namespace pv::market_testing
