// Telemetry. The process-wide consent and the crash-collection switch live
// in processStateProvider (process_state.h); the consent of the open
// document gates every report.
#pragma once

#include <vector>
#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class ConsentController;
class CrashReporter;
class Telemetry;
struct TelemetryEnvelope;

extern const ControllerProvider<ConsentController> consentProvider;
// The reporters of the crash-report services, in order: Sentry, then
// Crashlytics. None here; the shell supplies them (ui/shell/crash).
extern const ComputedProvider<std::vector<std::shared_ptr<CrashReporter>>> crashServiceReportersProvider;
// The services' reporters behind the consent gate, read at each report.
extern const ComputedProvider<std::shared_ptr<CrashReporter>> crashReporterProvider;
extern const ComputedProvider<TelemetryEnvelope> telemetryEnvelopeProvider;
extern const ComputedProvider<std::shared_ptr<Telemetry>> telemetryProvider;

}  // namespace pv
