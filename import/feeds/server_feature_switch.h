// The server feature switch: the flag document "plaid_backend" of the
// cloud document store's collection "feature_flags" turns the bank-feed
// back end on when its field "enabled" is the boolean true (read through
// cloud/store/feature_flag_documents.h). It is read at creation, when the
// application is resumed and when a user signs in; signing out resets it
// to false. Its futures finish on the application's thread, from its
// event loop.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/state/app_lifecycle.h"
#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/store/feature_flag_documents.h"

namespace pv {

inline constexpr const char* kPlaidBackendFlag = "plaid_backend";

// A change notifier: listeners hear each change of the value. UI thread.
class ServerFeatureSwitch final : public QObject {
 public:
  using Listener = std::function<void(bool)>;

  // Starts a refresh at once, and another each time `lifecycle` (when
  // given) turns resumed.
  explicit ServerFeatureSwitch(std::shared_ptr<FeatureFlagDocuments> documents,
                               std::shared_ptr<AppLifecycle> lifecycle = nullptr);
  ~ServerFeatureSwitch() override;

  [[nodiscard]] const QString& flagDocumentId() const noexcept { return flagDocumentId_; }
  [[nodiscard]] bool value() const noexcept { return value_; }
  [[nodiscard]] int generation() const noexcept { return generation_; }

  // Re-reads the flag; a later refresh or reset wins over this one. The
  // future ends when this read has ended.
  QFuture<void> refresh();
  // False now; a running refresh is dropped.
  void reset();
  // Stops following the application's lifecycle and drops the listeners.
  void dispose();

  [[nodiscard]] std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t id);

 private:
  void setValue(bool value);

  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t lastListener_ = 0;

  std::shared_ptr<FeatureFlagDocuments> documents_;
  std::shared_ptr<AppLifecycle> lifecycle_;
  std::optional<std::uint64_t> observer_;
  std::optional<AppLifecycleState> lastState_;
  QString flagDocumentId_;
  bool value_ = false;
  int generation_ = 0;
};

// Makes the switch follow the signed-in user: another user id starts a
// refresh, none (signed out) resets it. Lasts as long as the subscription.
[[nodiscard]] StateSubscription refreshServerSwitchOnSignIn(StateContainer& container,
                                                            std::shared_ptr<ServerFeatureSwitch> serverSwitch);

// None unless start-up made the switch.
extern const ComputedProvider<std::shared_ptr<ServerFeatureSwitch>> plaidBackendSwitchProvider;

// The switch's value, following its changes; false without a switch.
class PlaidBackendSwitchValue final : public Controller<bool> {
 public:
  bool build(Ref& ref) override;

 protected:
  void stopped() override;

 private:
  void forget();
  std::shared_ptr<ServerFeatureSwitch> watched_;
  std::optional<std::uint64_t> listener_;
};
extern const ControllerProvider<PlaidBackendSwitchValue> plaidBackendSwitchValueProvider;

// Whether this build releases live bank feeds through the aggregator.
extern const ComputedProvider<bool> plaidReleaseReadyProvider;
// True when they are released and the server switch exists and is on;
// follows the switch.
extern const ComputedProvider<bool> plaidBankFeedsOfferedProvider;

}  // namespace pv
