// The one update status every update screen reads, and the contract of its
// notifier. The notifier in use is the host updater's; the default one runs
// its own dormant manifest cycle (update/engine). UI thread.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

class Clock;

enum class UpdateCyclePhase { checking, downloading, verifying };
// "UpdateCyclePhase." and the value's name.
[[nodiscard]] QString updateCyclePhaseText(UpdateCyclePhase phase);

// The result of one manifest-engine cycle; only its type is used so far.
struct UpdateEngineResult {
  friend bool operator==(const UpdateEngineResult&, const UpdateEngineResult&) = default;
};

struct UpdateEngineStatus {
  std::optional<UpdateEngineResult> lastResult{};
  std::optional<QString> readyToInstallVersion{};  // downloaded and ready to install
  std::optional<QDateTime> lastCheckedAt{};
  bool checking = false;  // a check, download or preparation is under way
  std::optional<UpdateCyclePhase> phase{};
  bool signatureFailureDiagnosticTripped = false;  // updates are unavailable
  bool staleDiagnosticTripped = false;             // the signed feed is over 45 days old
  bool installFailureDiagnosticTripped = false;

  // Each given field replaces its own; `clearPhase` drops the phase whatever
  // was given for it.
  struct Changes {
    std::optional<std::optional<UpdateEngineResult>> lastResult{};
    std::optional<std::optional<QString>> readyToInstallVersion{};
    std::optional<std::optional<QDateTime>> lastCheckedAt{};
    std::optional<bool> checking{};
    std::optional<std::optional<UpdateCyclePhase>> phase{};
    std::optional<bool> signatureFailureDiagnosticTripped{};
    std::optional<bool> staleDiagnosticTripped{};
    std::optional<bool> installFailureDiagnosticTripped{};
    bool clearPhase = false;
  };
  [[nodiscard]] UpdateEngineStatus copyWith(const Changes& changes) const;

  friend bool operator==(const UpdateEngineStatus&, const UpdateEngineStatus&) = default;
};

class UpdateEngineStatusNotifier : public Controller<UpdateEngineStatus> {
 public:
  UpdateEngineStatus build(Ref&) override { return {}; }
  // Begins automatic updating; the application's start-up calls it once.
  virtual void start() {}
  // One check now.
  virtual QFuture<std::optional<UpdateEngineResult>> runOneCycle();
  // Installs the ready update.
  virtual QFuture<void> restartToUpdate();
};

extern const ControllerProvider<UpdateEngineStatusNotifier> updateEngineStatusProvider;
// Whether this build takes part in automatic updates: false in a beta build.
extern const ComputedProvider<bool> autoUpdateEnabledProvider;
// The clock of the update checks and the stale test: the system's.
extern const ComputedProvider<std::shared_ptr<Clock>> updateClockProvider;

}  // namespace pv
