// The remote kill switch of document sync: the flag document
// "loftdesk_sync_enabled" of the cloud document store's collection
// "feature_flags" allows sync only when its field "enabled" is the boolean
// true (read through cloud/store/feature_flag_documents.h). Anything else,
// a missing document or any failure to read it, keeps sync off. It is read
// at creation, on every return to the resumed state and on every sign-in or
// change of user; signing out resets it to off. UI thread; its futures
// finish there.
#pragma once

#include <QFuture>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

namespace pv {

class AppLifecycle;
class FeatureFlagDocuments;

inline constexpr const char *kLoftdeskSyncFlag = "loftdesk_sync_enabled";

class LoftdeskSyncKillSwitch final : public QObject, public SyncKillSwitch {
 public:
  // Off at first; starts a refresh at once, and another each time
  // `lifecycle` (when given) reports resumed.
  explicit LoftdeskSyncKillSwitch(std::shared_ptr<FeatureFlagDocuments> documents,
                                  std::shared_ptr<AppLifecycle> lifecycle = nullptr);
  ~LoftdeskSyncKillSwitch() override;

  [[nodiscard]] bool enabled() const noexcept override { return enabled_; }

  // Re-reads the flag. Its answer is taken only if no other refresh or
  // reset started meanwhile; the future ends once this read has ended.
  QFuture<void> refresh();
  // Off now; the answer of a refresh in flight is dropped.
  void reset();
  // Stops following the lifecycle and drops the listeners.
  void dispose();

  [[nodiscard]] std::uint64_t addListener(Listener listener) override;
  void removeListener(std::uint64_t id) override;

 private:
  void set(bool value);

  std::shared_ptr<FeatureFlagDocuments> documents_;
  std::shared_ptr<AppLifecycle> lifecycle_;
  std::optional<std::uint64_t> observer_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t lastListener_ = 0;
  bool enabled_ = false;
  std::uint64_t refreshSequence_ = 0;
};

// Makes the switch follow the signed-in user: another user refreshes it,
// none (signed out) resets it, the same uid again does nothing. Lasts as
// long as the subscription.
[[nodiscard]] StateSubscription refreshKillSwitchOnSignIn(StateContainer &container,
                                                          std::shared_ptr<LoftdeskSyncKillSwitch> killSwitch);

// Whether start-up arms live sync: only when the cloud app initialised, an
// exact true; false and none are not.
[[nodiscard]] constexpr bool releaseLiveSyncArmOpen(std::optional<bool> cloudInitialized) {
  return cloudInitialized.value_or(false);
}

}  // namespace pv
