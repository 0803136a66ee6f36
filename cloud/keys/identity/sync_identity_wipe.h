// Throwing away this computer's sync identity: every keychain entry whose
// key begins with "pv_sync.". A marker entry outside the prefix records the
// wipe in progress; until a sweep has deleted every covered key the marker
// stays, every guarded read or write sweeps again first, and while a sweep
// cannot finish in this run ("stuck") no covered key is read or written.
// The state lives for the run only (one per process; tests make their own)
// and is touched on the application's thread alone.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/error.h"

namespace pv {

class KeychainKeyValueStore;

inline constexpr const char* kSyncIdentityPrefix = "pv_sync.";
inline constexpr const char* kSyncIdentityWipeMarkerKey = "device_wipe.sync_identity_in_progress";
inline constexpr const char* kWipeReasonUserRequested = "user_requested";
inline constexpr const char* kWipeReasonMismatch = "mismatch";

// The prefixes a wipe covers: only "pv_sync.".
[[nodiscard]] const QStringList& wipedSyncIdentityPrefixes();
[[nodiscard]] bool coveredBySyncIdentityWipe(const QString& key);

// Thrown instead of touching a covered key while a wipe is stuck.
class SyncIdentityWipeIncompleteException : public Error {
 public:
  explicit SyncIdentityWipeIncompleteException(QString reason);
  [[nodiscard]] const QString& reason() const noexcept { return reason_; }

 private:
  QString reason_;
};

// A boolean whose listeners hear each change.
class WatchedFlag {
 public:
  using Listener = std::function<void(bool)>;
  [[nodiscard]] bool value() const noexcept { return value_; }
  // The id to stop listening with.
  int listen(Listener listener);
  void unlisten(int id);
  void set(bool value);

 private:
  bool value_ = false;
  int nextId_ = 0;
  std::map<int, Listener> listeners_;
};

// Gets each failure of a wipe that could not finish, with its trace.
using SyncIdentityWipeFailureReporter = std::function<void(const std::exception_ptr& error, const QString& trace)>;

class SyncIdentityWipeState {
 public:
  [[nodiscard]] bool stuck() const noexcept { return stuck_; }
  [[nodiscard]] const std::optional<QString>& stuckReason() const noexcept { return stuckReason_; }
  // Always equal to stuck(); the reset card watches it.
  [[nodiscard]] WatchedFlag& _wipeStuck() noexcept { return wipeStuck_; }

  void setStuck(const QString& reason);
  void clearStuck();

  // Hands the reporter the failure kept before there was one, if any.
  void setFailureReporter(SyncIdentityWipeFailureReporter reporter);
  // To the reporter; without one, only the first failure is kept for it.
  void report(const std::exception_ptr& error, const QString& trace);

 private:
  bool stuck_ = false;
  std::optional<QString> stuckReason_;
  WatchedFlag wipeStuck_;
  SyncIdentityWipeFailureReporter reporter_;
  std::exception_ptr pendingError_;
  QString pendingTrace_;
};

// The process's wipe state, which every store uses unless given another.
[[nodiscard]] const std::shared_ptr<SyncIdentityWipeState>& processSyncIdentityWipeState();
void setSyncIdentityWipeEnumerationFailureReporter(SyncIdentityWipeFailureReporter reporter);

// One line for diagnostics: for a host channel's failure its type, code,
// message and details; otherwise the error's text.
[[nodiscard]] QString describeSyncIdentityWipeError(const std::exception_ptr& error);

// Writes the marker with `reason`, deletes every covered key and then the
// marker. Forced, it first clears a stuck state, goes on past keys that
// cannot be deleted and, when any could not, becomes stuck. Every failure
// leaves the marker set.
[[nodiscard]] QFuture<void> wipeSyncIdentity(const KeychainKeyValueStore& store, const QString& reason,
                                             bool force = false);
// Finishes a wipe an earlier run left set, giving its reason (none when no
// wipe was pending or it could not be finished). A failed sweep makes the
// run stuck; then, for a covered `forKey`, it fails with
// SyncIdentityWipeIncompleteException, as it does at once while stuck.
[[nodiscard]] QFuture<std::optional<QString>> finishInterruptedSyncIdentityWipe(
    const KeychainKeyValueStore& store, const std::optional<QString>& forKey = std::nullopt);

}  // namespace pv
