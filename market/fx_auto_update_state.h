// The exchange-rate updater as state values: one updater per open document,
// made again (with an empty back-off) when another document opens, its
// switch, and what it is made with: the fetcher, the clock and the timing,
// each replaceable. UI thread only.
#pragma once

#include <QFuture>

#include <memory>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "market/fx_auto_update.h"

namespace pv {

class Clock;

// fetchFxRatesWithFallback over the built-in services, timed by fxClockProvider.
extern const ComputedProvider<FxFetcher> fxFetcherProvider;
// The system clock.
extern const ComputedProvider<std::shared_ptr<Clock>> fxClockProvider;
// Every 3600 s; 3 s after a trigger.
extern const ComputedProvider<FxAutoUpdateTiming> fxAutoUpdateTimingProvider;

// The updater of the open document, started; null without one. It triggers
// again whenever the set of currency ids used by the accounts, the
// investments or the currency list changes. Dropping the value disposes it.
extern const ComputedProvider<std::shared_ptr<FxAutoUpdater>> fxAutoUpdaterProvider;

// The switch of automatic updates ("fx.autoUpdate"): on unless stored as
// "false"; on without a document.
class FxAutoUpdateEnabled final : public AsyncController<bool> {
 public:
  // Shows `enabled` at once, then stores "true" or "false"; the future
  // finishes when the setting is written (at once without a document).
  QFuture<void> set(bool enabled);

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};
extern const ControllerProvider<FxAutoUpdateEnabled> fxAutoUpdateEnabledProvider;

}  // namespace pv
