#include "update/status/update_engine_status.h"

#include "app/state/state_container.h"
#include "core/clock.h"
#include "update/engine/update_engine_cycle.h"

namespace pv {

QString updateCyclePhaseText(UpdateCyclePhase phase) {
  switch (phase) {
    case UpdateCyclePhase::checking: return QStringLiteral("UpdateCyclePhase.checking");
    case UpdateCyclePhase::downloading: return QStringLiteral("UpdateCyclePhase.downloading");
    case UpdateCyclePhase::verifying: return QStringLiteral("UpdateCyclePhase.verifying");
  }
  return {};
}

UpdateEngineStatus UpdateEngineStatus::copyWith(const Changes& changes) const {
  UpdateEngineStatus next = *this;
  if (changes.lastResult) next.lastResult = *changes.lastResult;
  if (changes.readyToInstallVersion) next.readyToInstallVersion = *changes.readyToInstallVersion;
  if (changes.lastCheckedAt) next.lastCheckedAt = *changes.lastCheckedAt;
  if (changes.checking) next.checking = *changes.checking;
  if (changes.phase) next.phase = *changes.phase;
  if (changes.signatureFailureDiagnosticTripped) {
    next.signatureFailureDiagnosticTripped = *changes.signatureFailureDiagnosticTripped;
  }
  if (changes.staleDiagnosticTripped) next.staleDiagnosticTripped = *changes.staleDiagnosticTripped;
  if (changes.installFailureDiagnosticTripped) {
    next.installFailureDiagnosticTripped = *changes.installFailureDiagnosticTripped;
  }
  if (changes.clearPhase) next.phase = std::nullopt;
  return next;
}

QFuture<std::optional<UpdateEngineResult>> UpdateEngineStatusNotifier::runOneCycle() {
  return QtFuture::makeReadyFuture(std::optional<UpdateEngineResult>());
}

QFuture<void> UpdateEngineStatusNotifier::restartToUpdate() { return QtFuture::makeReadyFuture(); }

const ControllerProvider<UpdateEngineStatusNotifier> updateEngineStatusProvider(
    QStringLiteral("updateEngineStatusProvider"), [] { return std::make_unique<ManifestUpdateEngineStatusNotifier>(); });

const ComputedProvider<bool> autoUpdateEnabledProvider(QStringLiteral("autoUpdateEnabledProvider"), [](Ref&) {
  return PV_AUTO_UPDATE_ENABLED != 0;
});

const ComputedProvider<std::shared_ptr<Clock>> updateClockProvider(
    QStringLiteral("updateClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

}  // namespace pv
