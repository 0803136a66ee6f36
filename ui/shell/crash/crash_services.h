// The crash-report services of the process in the state graph: one
// error-tracking client and one crash-collection client over the sender the
// build configures, and the overrides that put their reporters behind the
// consent gate of crashReporterProvider.
#pragma once

#include <memory>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

class CrashEventSender;
class CrashlyticsClient;
class SentryClient;

struct CrashServices {
  std::shared_ptr<SentryClient> sentry;
  std::shared_ptr<CrashlyticsClient> crashlytics;
};

// The REST sender of the build's endpoint; the sender of nothing without one.
extern const ComputedProvider<std::shared_ptr<CrashEventSender>> crashEventSenderProvider;
extern const ComputedProvider<std::shared_ptr<CrashServices>> crashServicesProvider;

// crashServiceReportersProvider as Sentry, then Crashlytics, of
// crashServicesProvider.
[[nodiscard]] std::vector<Override> crashReportingOverrides();

// The process state's crash-collection switch drives Crashlytics' collection
// from now on, set at once from the process-wide consent.
void connectCrashCollectionSwitch(StateContainer& container);

}  // namespace pv
