// The application's own update cycle against a signed manifest: a first
// cycle 10 s after start, then one about every 24 hours, one at a time, with
// the time of the last check kept in update_check_state.json. Start-up puts
// the host updater's notifier in its place, and a cycle ends at the platform
// key, which this platform does not have. Every failure ends in one update
// log line. UI thread; timers on updateClockProvider's clock.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "update/status/update_engine_status.h"

namespace pv {

class FileUpdateCheckStateStore;
class FileUpdateStateStore;
class Timer;

struct SequenceFloor {
  std::shared_ptr<FileUpdateStateStore> installState;
  qint64 runningSequence = 0;
};

// What a cycle needs, made once per state graph.
struct UpdateEngineContext {
  std::shared_ptr<FileUpdateStateStore> installState;
  std::shared_ptr<FileUpdateCheckStateStore> checkState;
  SequenceFloor sequenceFloor;
  QString runningVersion;
  QString supportDirectory;
  QString stagingDirectory;  // updates/staging; nothing creates it
  QString readyDirectory;    // updates/ready; nothing creates it
};

// The build's update sequence number from its decimal text; 0 when the text
// is not one.
[[nodiscard]] qint64 updateSequenceOf(const QString& text);

// The application-support directory the state files live in (replaceable).
extern const ComputedProvider<QString> updateSupportDirectoryProvider;
// Built on first use and kept, a failed build included.
extern const ComputedProvider<QFuture<std::shared_ptr<const UpdateEngineContext>>> updateEngineContextProvider;
// Whether a ready tree can launch; readyTreeCanLaunch by default.
extern const ComputedProvider<std::function<bool(const QString&)>> stagedUpdateReadyCheckProvider;

class ManifestUpdateEngineStatusNotifier final : public UpdateEngineStatusNotifier {
 public:
  static constexpr std::chrono::milliseconds kFirstCycleDelay{10'000};

  ManifestUpdateEngineStatusNotifier();
  ~ManifestUpdateEngineStatusNotifier() override;

  UpdateEngineStatus build(Ref& ref) override;
  // Once, when automatic updates are enabled.
  void start() override;
  // A second call while a cycle runs gets the running cycle's completion.
  QFuture<std::optional<UpdateEngineResult>> runOneCycle() override;
  // Closes the main window; the program ends with it.
  QFuture<void> restartToUpdate() override;

  // Takes the stored last-checked time when the status has none yet.
  QFuture<void> hydrateLastChecked();

 private:
  void runCycleThenScheduleNext();
  QFuture<std::optional<UpdateEngineResult>> runExclusive();
  QFuture<std::optional<UpdateEngineResult>> runOneCycleInner();
  void persistLastChecked(const QDateTime& time);

  bool started_ = false;
  std::optional<QFuture<std::optional<UpdateEngineResult>>> inFlight_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Timer> timer_;
  // Completions land only while the notifier lives.
  std::unique_ptr<QObject> anchor_;
};

}  // namespace pv
