#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPromise>

#include <deque>

#include "cloud/sync/polling_watch.h"
#include "cloud/sync/tests/sync_fixture.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using ::testing::ElementsAre;

// A probe whose answers the test gives one by one.
class PollingWatchTest : public ::testing::Test {
 protected:
  PollingWatchTest() { testsupport::ensureApplication(); }

  std::unique_ptr<StreamSubscription> listen() {
    return pollingTokenStream(
               [this] {
                 auto promise = std::make_shared<QPromise<std::optional<QString>>>();
                 promise->start();
                 probes.push_back(promise);
                 return promise->future();
               },
               clock, std::chrono::seconds(60))
        .listen(told.handlers());
  }
  void answer(std::optional<QString> token) {
    const auto promise = probes.front();
    probes.pop_front();
    promise->addResult(std::move(token));
    promise->finish();
    ASSERT_TRUE(testsupport::passPostedEvents());
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::deque<std::shared_ptr<QPromise<std::optional<QString>>>> probes;
  testsupport::TokenRecorder told;
};

TEST_F(PollingWatchTest, ProbesAtOnceThenAnIntervalAfterEachAnswer) {
  const auto watch = listen();
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(clock->pendingTimers(), 0);  // no timer while a probe runs
  answer(std::nullopt);
  EXPECT_EQ(clock->nextDue(), std::chrono::milliseconds(60'000));
  for (const char* token : {"a@1", "a@1", "b@2", "a@1"}) {
    clock->advance(std::chrono::seconds(60));
    ASSERT_EQ(probes.size(), 1u);
    answer(QString::fromLatin1(token));
  }
  EXPECT_THAT(told.tokens, ElementsAre("a@1", "b@2", "a@1"));
}

TEST_F(PollingWatchTest, ACancelledWatchTellsNothingFromAProbeInFlight) {
  const auto watch = listen();
  watch->cancel();
  answer(QStringLiteral("a@1"));
  EXPECT_TRUE(told.tokens.isEmpty());
  EXPECT_EQ(clock->pendingTimers(), 0);
  clock->advance(std::chrono::minutes(5));
  EXPECT_TRUE(probes.empty());
}

TEST_F(PollingWatchTest, AFailedProbeEndsTheStream) {
  const auto watch = listen();
  const auto promise = probes.front();
  probes.pop_front();
  promise->setException(std::make_exception_ptr(std::runtime_error("down")));
  promise->finish();
  ASSERT_TRUE(testsupport::passPostedEvents());
  ASSERT_TRUE(told.error);
  EXPECT_FALSE(told.done);
  EXPECT_EQ(clock->pendingTimers(), 0);
}

}  // namespace
}  // namespace pv
