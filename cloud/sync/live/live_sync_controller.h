// Keeps the open document synchronised by itself: while the application is
// in the foreground, a user is signed in, the sync gate is open and the
// document is bound to a cloud document whose key is held, a live-sync
// trigger watches the other devices' records and the local push queue and
// runs a push after a random wait, a pull and the marking of the document
// synced. Leaving the foreground pushes at once. The detail goes to
// autoSyncStatusProvider. UI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "cloud/sync/live_sync_values.h"
#include "core/error.h"
#include "core/live_sync_trigger.h"

namespace pv {

class SyncService;
class Timer;
struct AutoSyncStatusChanges;

// Unreachable store: CloudUnreachable, or a REST failure of kind network.
[[nodiscard]] bool isOfflineFailure(const std::exception_ptr& error);
// The three manifest floor refusals and the document binding mismatch.
[[nodiscard]] bool isUnretryableSyncFailure(const std::exception_ptr& error);

// What a live-sync failure sends to the crash reporter in place of the
// error: its phase, its type's name and, for a REST failure, its kind as the
// code; never its message.
class LiveSyncFailureReport : public Error {
 public:
  LiveSyncFailureReport(LiveSyncPhase phase, QString errorType, std::optional<QString> code);
  [[nodiscard]] static LiveSyncFailureReport of(const std::exception_ptr& error, LiveSyncPhase phase);
  [[nodiscard]] LiveSyncPhase phase() const noexcept { return phase_; }
  [[nodiscard]] const QString& errorType() const noexcept { return errorType_; }
  [[nodiscard]] const std::optional<QString>& code() const noexcept { return code_; }
  // "LiveSyncFailureReport(run, RestTransportFailure, permissionDenied)".
  [[nodiscard]] QString text() const;

 private:
  LiveSyncPhase phase_;
  QString errorType_;
  std::optional<QString> code_;
};

class LiveSyncController final : public Controller<LiveSyncStatus> {
 public:
  static constexpr qint64 kStaleSeconds = 1800;

  LiveSyncController();
  ~LiveSyncController() override;
  LiveSyncStatus build(Ref& ref) override;

  [[nodiscard]] int pushCount() const noexcept { return pushCount_; }

 protected:
  void stopped() override;

 private:
  struct Bound;
  struct Step;

  void teardown();
  [[nodiscard]] bool current(int generation) const noexcept { return generation_ == generation; }
  QFuture<void> run(std::shared_ptr<Bound> bound, int generation);
  // Gives whether the push step failed, with its error.
  void pushStep(std::shared_ptr<Bound> bound, std::optional<int> generation, bool waitFirst,
                std::function<void(std::exception_ptr)> done);
  void waitBeforePush(std::function<void()> then);
  // Gives the pull's failure, or whether it wrote a row.
  void pull(std::shared_ptr<Bound> bound, std::function<void(std::exception_ptr, bool wrote)> done);
  void markSynced(std::shared_ptr<Bound> bound, int generation, std::function<void()> done);
  void flush();
  void onFailure(const std::exception_ptr& error, const LiveSyncFailure& failure);
  void publishWaiting(qint64 count);
  void publishFailure(const std::exception_ptr& error, bool final);
  void updateStatus(const AutoSyncStatusChanges& changes);
  [[nodiscard]] QDateTime now();

  QObject context_;  // owns every continuation: none runs once the controller has gone
  int generation_ = 0;
  std::optional<QString> stuckQueueKey_;
  std::shared_ptr<Bound> bound_;
  std::optional<QString> lastDocumentUid_;
  std::unique_ptr<Timer> prePushTimer_;
  std::shared_ptr<std::function<void()>> prePushWaiter_;
  std::optional<QDateTime> pendingSince_;
  int pushCount_ = 0;
  std::shared_ptr<LiveSyncTrigger> trigger_;
};

extern const ControllerProvider<LiveSyncController> liveSyncControllerProvider;

}  // namespace pv
