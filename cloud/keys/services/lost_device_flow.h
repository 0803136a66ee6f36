// The flow for a lost device: remove it from the account unless an earlier
// attempt already did, remember it when its removal is not complete so the
// removal is finished after the next sign-in, ask the maker's cloud
// function to end every sign-in of the user and then sign this device out
// too. It never fails: each stage records its own failure in the outcome.
// The shell resumes the remembered removals after each sign-in through
// `lostDeviceRemovalsProvider`. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/owner_device_removal.h"
#include "cloud/keys/transports/sign_out_everywhere_transport.h"

namespace pv {

class LostDevicePendingStore;

// What the flow asks of the app, given by the cloud screens.
class LostDeviceActions {
 public:
  virtual ~LostDeviceActions() = default;
  // The owner-device removal; "the removal did not run" refused when no run
  // took place.
  [[nodiscard]] virtual QFuture<OwnerDeviceRemovalResult> removeDevice(const QString& deviceId,
                                                                       const QString& userUid) = 0;
  [[nodiscard]] virtual QFuture<void> signOutEverywhere() = 0;
  // Fails with a StateError "no sign-out action is available on this build"
  // where there is none.
  [[nodiscard]] virtual QFuture<void> signOutHere() = 0;
};

enum class LostDeviceRemovalPart {
  complete,  // removed, nothing remains
  partial,   // removed, partitions still wait for rotation or adoption
  refused,   // refused to start or to record itself
  failed,    // raised an error
};
[[nodiscard]] QString lostDeviceRemovalPartName(LostDeviceRemovalPart part);

struct LostDeviceOutcome {
  LostDeviceRemovalPart removal = LostDeviceRemovalPart::failed;
  // The refusal text when refused; the error's type name when failed.
  std::optional<QString> refusalReason;
  bool signedOutEverywhere = false;
  std::optional<SignOutEverywhereFailed> signOutEverywhereError;
  bool signedOutHere = false;
  // False only when the removal is not complete and recording it failed.
  bool remainderSaved = false;
};

// `alreadyRemoved`: the previous attempt's removal was complete, so only
// the sign-out stages run again.
[[nodiscard]] QFuture<LostDeviceOutcome> runLostDeviceFlow(std::shared_ptr<LostDeviceActions> actions,
                                                           bool alreadyRemoved,
                                                           std::shared_ptr<const LostDevicePendingStore> pending,
                                                           const QString& lostDeviceId, const QString& userUid);

// Removes each pending device of the user again, in order; gives the ids
// whose removal completed in this call (and leaves the list). Never fails.
[[nodiscard]] QFuture<std::vector<QString>> resumePendingLostDeviceRemovals(
    std::shared_ptr<LostDeviceActions> actions, std::shared_ptr<const LostDevicePendingStore> pending,
    const QString& userUid);

// The removals of lost devices that a user started and that did not finish.
class LostDeviceRemovals {
 public:
  virtual ~LostDeviceRemovals();
  // Removes each pending device of `uid` again; gives the ids completed.
  // Swallows its own failures.
  [[nodiscard]] virtual QFuture<std::vector<QString>> resumePendingLostDeviceRemovals(const QString& uid) = 0;
};

// The app's actions; none until start-up installs the cloud screens' own.
extern const ComputedProvider<std::shared_ptr<LostDeviceActions>> lostDeviceActionsProvider;
// Over the auth service's fresh token, forced fresh for the one retry after
// a 401, and this build's functions address; its build throws ArgumentError
// when the build names no usable one.
extern const ComputedProvider<std::shared_ptr<SignOutEverywhereTransport>> signOutEverywhereTransportProvider;
// Over the shared keychain store.
extern const ComputedProvider<std::shared_ptr<const LostDevicePendingStore>> lostDevicePendingStoreProvider;
// The resumption over the two above; none while there are no actions
// (nothing is pending before the lost-device dialog exists).
extern const ComputedProvider<std::shared_ptr<LostDeviceRemovals>> lostDeviceRemovalsProvider;

}  // namespace pv
