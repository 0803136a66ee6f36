// Linked into every test program: after each test, the objects it left to
// deferred deletion go, as a running program's event loop would delete
// them. The tests turn the event loop by processEvents(), which never
// delivers those deletions: a network manager closed so would otherwise
// live on with its thread until the process exits, and a thread still
// running at the exit reads as a leak.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

class DeferredDeletesAtTestEnd final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

class DeferredDeletesAtTestEndInstaller final : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletesAtTestEnd);
  }
};

[[maybe_unused]] ::testing::Environment* const deferredDeletesAtTestEnd =
    ::testing::AddGlobalTestEnvironment(new DeferredDeletesAtTestEndInstaller);

}  // namespace
