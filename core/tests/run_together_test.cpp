#include "core/run_together.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace pv {
namespace {

TEST(RunTogether, EveryPartRunsOnceAndTheFirstFailureInTheirOrderIsThrown) {
  QThreadPool pool;
  pool.setMaxThreadCount(3);
  std::vector<std::atomic<int>> runs(8);
  std::vector<std::function<void()>> parts;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    parts.emplace_back([&runs, i] {
      ++runs[i];
      if (i == 3) throw std::invalid_argument("third");
      if (i == 6) throw std::runtime_error("sixth");
    });
  }
  try {
    runTogether(parts, &pool);
    FAIL() << "no failure thrown";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "third");  // the part's own exception, not a wrapper
  }
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
  runTogether({}, &pool);
}

// A caller on the pool's only thread, the parts queued behind it: it runs
// them itself rather than waiting for a thread that never comes.
TEST(RunTogether, ACallerHoldingThePoolsOnlyThreadRunsThePartsItself) {
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  std::atomic<int> sum = 0;
  std::atomic<bool> done = false;
  pool.start([&] {
    const std::vector<std::function<void()>> parts{[&] { sum += 1; }, [&] { sum += 2; }, [&] { sum += 4; }};
    runTogether(parts, &pool);
    done = true;
  });
  ASSERT_TRUE(pool.waitForDone(10'000));
  EXPECT_TRUE(done.load());
  EXPECT_EQ(sum.load(), 7);
}

}  // namespace
}  // namespace pv
