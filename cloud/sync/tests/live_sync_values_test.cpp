#include <gtest/gtest.h>

#include "app/state/state_container.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/sync/live_sync_values.h"
#include "core/testing/fake_clock.h"

namespace pv {
namespace {

using std::chrono::milliseconds;

TEST(LiveSyncValuesTest, StatusTextNamesTheValue) {
  EXPECT_EQ(toString(LiveSyncStatus::off), QStringLiteral("LiveSyncStatus.off"));
  EXPECT_EQ(toString(LiveSyncStatus::listening), QStringLiteral("LiveSyncStatus.listening"));
  EXPECT_EQ(toString(LiveSyncStatus::parked), QStringLiteral("LiveSyncStatus.parked"));
}

TEST(LiveSyncValuesTest, TimingIsTheOneInUse) {
  StateContainer container;
  const LiveSyncTiming timing = container.read(liveSyncTimingProvider);
  EXPECT_EQ(timing.debounce, milliseconds(3'000));
  EXPECT_EQ(timing.maxWait, milliseconds(30'000));
  EXPECT_EQ(timing.coolDown, milliseconds(10'000));
  EXPECT_EQ(timing.retry.maxAttempts(), 4);
  EXPECT_EQ(timing.retry.baseDelay(), milliseconds(5'000));
  EXPECT_EQ(timing.retry.maxDelay(), milliseconds(300'000));
  EXPECT_DOUBLE_EQ(timing.retry.jitter(), 0.5);
  EXPECT_TRUE(container.read(autoPushEnabledProvider));
}

// The push wait and the status time come from the one injected clock.
TEST(LiveSyncValuesTest, PushWaitAndStatusTimeFollowTheInjectedClock) {
  auto clock = std::make_shared<FakeClock>();
  StateContainer container({Override::of(liveSyncClockProvider,
                                         ComputedProvider<std::shared_ptr<Clock>>(
                                             QStringLiteral("liveSyncClockProvider"),
                                             [clock](Ref&) -> std::shared_ptr<Clock> { return clock; }))});
  clock->queueUniform({0.0, 0.5, 0.99999999, 1.0});
  const auto delay = container.read(autoPushDelayProvider);
  EXPECT_EQ(delay(), milliseconds(3'000));
  EXPECT_EQ(delay(), milliseconds(11'500));
  EXPECT_EQ(delay(), milliseconds(20'000));
  EXPECT_EQ(delay(), milliseconds(20'000));  // a draw that rounds up stays in range

  const auto now = container.read(autoSyncClockProvider);
  clock->advance(milliseconds(90'000));
  EXPECT_EQ(now(), clock->now());
  EXPECT_EQ(now().timeSpec(), Qt::LocalTime);
}

TEST(LiveSyncValuesTest, RestartCountsOneUpAndRereadsHeldVersions) {
  StateContainer container;
  auto& generation = container.controller(liveSyncGenerationProvider);
  EXPECT_EQ(container.read(liveSyncGenerationProvider), 0);
  const int readsBefore = container.read(syncKeyRefreshProvider);
  generation.restart();
  EXPECT_EQ(container.read(liveSyncGenerationProvider), 1);
  generation.restart();
  EXPECT_EQ(container.read(liveSyncGenerationProvider), 2);
  EXPECT_EQ(container.read(syncKeyRefreshProvider), readsBefore + 2);
}

}  // namespace
}  // namespace pv
