#include "ui/shell/crash/crash_services.h"

#include "app/state/process_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "ui/shell/crash/crash_reporters.h"
#include "ui/shell/crash/rest_crash_sender.h"
#include "ui/shell/crash/sentry_client.h"

namespace pv {

const ComputedProvider<std::shared_ptr<CrashEventSender>> crashEventSenderProvider(
    QStringLiteral("crashEventSenderProvider"), [](Ref&) { return makeCrashEventSender(buildCrashReportEndpoint()); });

const ComputedProvider<std::shared_ptr<CrashServices>> crashServicesProvider(
    QStringLiteral("crashServicesProvider"), [](Ref& ref) {
      const std::shared_ptr<CrashEventSender> sender = ref.watch(crashEventSenderProvider);
      return std::make_shared<CrashServices>(
          CrashServices{std::make_shared<SentryClient>(sender), std::make_shared<CrashlyticsClient>(sender)});
    });

std::vector<Override> crashReportingOverrides() {
  return {Override::of(crashServiceReportersProvider,
                       ComputedProvider<std::vector<std::shared_ptr<CrashReporter>>>(
                           QStringLiteral("crashServiceReportersProvider"), [](Ref& ref) {
                             const std::shared_ptr<CrashServices> services = ref.watch(crashServicesProvider);
                             return std::vector<std::shared_ptr<CrashReporter>>{
                                 std::make_shared<SentryCrashReporter>(services->sentry),
                                 std::make_shared<CrashlyticsCrashReporter>(services->crashlytics)};
                           }))};
}

void connectCrashCollectionSwitch(StateContainer& container) {
  const std::shared_ptr<ProcessState> process = container.read(processStateProvider);
  const std::shared_ptr<CrashlyticsClient> crashlytics = container.read(crashServicesProvider)->crashlytics;
  process->crashCollectionSwitch = [crashlytics](bool on) { crashlytics->setCollectionEnabled(on); };
  process->crashCollectionSwitch(crashlyticsCollectionEnabledFor(process->loftdeskTelemetryConsent));
}

}  // namespace pv
