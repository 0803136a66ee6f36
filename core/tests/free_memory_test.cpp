#include "core/free_memory.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/tests/test_application.h"

namespace pv {
namespace {

TEST(FreeMemory, ARequestEndsInATrimOnItsOwnThread) {
  testsupport::ensureApplication();
  const int before = freeMemoryTrims();
  returnFreeMemorySoon(std::chrono::milliseconds(0));
  ASSERT_TRUE(testsupport::spinUntil([&] { return freeMemoryTrims() > before; }));
  // The next request after the trim makes a trim of its own.
  const int after = freeMemoryTrims();
  returnFreeMemorySoon(std::chrono::milliseconds(0));
  ASSERT_TRUE(testsupport::spinUntil([&] { return freeMemoryTrims() > after; }));
}

}  // namespace
}  // namespace pv
