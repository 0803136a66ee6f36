#include "cloud/sync/live_sync_values.h"

#include "app/state/state_container.h"
#include "cloud/keys/codec/batch_planner.h"
#include "cloud/keys/stores/key_store_state.h"
#include "core/clock.h"

namespace pv {

QString toString(LiveSyncStatus status) {
  switch (status) {
    case LiveSyncStatus::off: return QStringLiteral("LiveSyncStatus.off");
    case LiveSyncStatus::listening: return QStringLiteral("LiveSyncStatus.listening");
    case LiveSyncStatus::parked: return QStringLiteral("LiveSyncStatus.parked");
  }
  return QStringLiteral("LiveSyncStatus.off");
}

const ComputedProvider<std::shared_ptr<Clock>> liveSyncClockProvider(
    QStringLiteral("liveSyncClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::function<QDateTime()>> autoSyncClockProvider(
    QStringLiteral("autoSyncClockProvider"), [](Ref& ref) -> std::function<QDateTime()> {
      std::shared_ptr<Clock> clock = ref.watch(liveSyncClockProvider);
      return [clock] { return clock->now().toLocalTime(); };
    });

const ComputedProvider<LiveSyncTiming> liveSyncTimingProvider(QStringLiteral("liveSyncTimingProvider"),
                                                              [](Ref&) { return LiveSyncTiming{}; });

const ComputedProvider<std::function<std::chrono::milliseconds()>> autoPushDelayProvider(
    QStringLiteral("autoPushDelayProvider"), [](Ref& ref) -> std::function<std::chrono::milliseconds()> {
      std::shared_ptr<Clock> clock = ref.watch(liveSyncClockProvider);
      return [clock] { return BatchPlanner::nextPushDelay(*clock); };
    });

const ComputedProvider<bool> autoPushEnabledProvider(QStringLiteral("autoPushEnabledProvider"),
                                                     [](Ref&) { return true; });

void LiveSyncGeneration::restart() {
  container().set(syncKeyRefreshProvider, container().read(syncKeyRefreshProvider) + 1);
  setState(state() + 1);
}

const ControllerProvider<LiveSyncGeneration> liveSyncGenerationProvider(
    QStringLiteral("liveSyncGenerationProvider"), [] { return std::make_unique<LiveSyncGeneration>(); });

}  // namespace pv
