// The small values around live sync, each a state value that the
// controller watches and a test may put another in place of: its coarse
// state, the clock its timers, push waits and status times come from, the
// trigger's timing, the wait before a push, the switch of automatic push
// and the counter whose increment restarts it. UI thread only.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "core/live_sync_trigger.h"

namespace pv {

class Clock;

enum class LiveSyncStatus { off, listening, parked };
// "LiveSyncStatus." followed by the name.
[[nodiscard]] QString toString(LiveSyncStatus status);

// The system clock unless a test puts another in its place.
extern const ComputedProvider<std::shared_ptr<Clock>> liveSyncClockProvider;
// The local date and time of liveSyncClockProvider.
extern const ComputedProvider<std::function<QDateTime()>> autoSyncClockProvider;
extern const ComputedProvider<LiveSyncTiming> liveSyncTimingProvider;
// 3.000 s to 20.000 s in steps of 1 ms, a fresh draw from the clock's
// generator on each call.
extern const ComputedProvider<std::function<std::chrono::milliseconds()>> autoPushDelayProvider;
// True: live sync pushes as well as pulls.
extern const ComputedProvider<bool> autoPushEnabledProvider;

// The restart counter of live sync, 0 at first.
class LiveSyncGeneration final : public Controller<int> {
 public:
  int build(Ref&) override { return 0; }
  // Has every document's keys, its held versions among them, read afresh,
  // then counts one up; whatever watches the counter is rebuilt.
  void restart();
};
extern const ControllerProvider<LiveSyncGeneration> liveSyncGenerationProvider;

}  // namespace pv
