// What the Cloud Devices page knows about this computer: its ring record,
// its twelve device words, the account key it holds, the newest escrow key
// the cloud serves, whether it may remove other devices, and the wipe
// counter; the pure rules that turn them into what the This device card
// shows; the wipe of this device's sync identity and the refreshes after a
// change of the ring. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "app/state/state_container.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"

namespace pv {

template <class T>
class FutureProvider;
class Clock;

// The wipe counter: 0 at start, one more after every wipe of this device's
// sync identity, for the life of the application.
class IdentityWipeEpoch final : public Controller<int> {
 public:
  int build(Ref&) override { return 0; }
  void increment() { setState(state() + 1); }
};
extern const ControllerProvider<IdentityWipeEpoch> identityWipeEpochProvider;

// The account key this computer holds: its version and its cloud-escrow
// code.
struct HeldAccountKey {
  std::int64_t accountKeyVersion = 0;
  QString fingerprint;
  friend bool operator==(const HeldAccountKey&, const HeldAccountKey&) = default;
};

// The newest escrow public key the cloud serves.
struct ServedEscrowProbe {
  QString fingerprint;
  std::int64_t accountKeyVersion = 0;
  // False when the record's document name is a number other than its
  // version.
  bool slotMatchesVersion = true;
  friend bool operator==(const ServedEscrowProbe&, const ServedEscrowProbe&) = default;
};

struct RemoveDeviceEligibility {
  bool allowed = false;
  std::optional<QString> reason;  // when not allowed
  friend bool operator==(const RemoveDeviceEligibility&, const RemoveDeviceEligibility&) = default;
};

// Keyed by the user uid; each waits for the enrolment service.
extern const Family<QString, FutureProvider<std::optional<DeviceEnrollmentRecord>>> ownRingRecordProvider;
extern const Family<QString, FutureProvider<QString>> myFingerprintProvider;
extern const Family<QString, FutureProvider<std::optional<HeldAccountKey>>> heldAccountKeyProvider;
extern const Family<QString, FutureProvider<std::optional<ServedEscrowProbe>>> accountEscrowFingerprintProvider;
extern const Family<QString, FutureProvider<RemoveDeviceEligibility>> removeDeviceEligibilityProvider;

// The clock the devices screens bound their waits by.
extern const ComputedProvider<std::shared_ptr<Clock>> cloudDevicesClockProvider;

// Each reads its whole family again.
void refreshOwnRingRecord(StateContainer& container);
void refreshMyFingerprint(StateContainer& container);
void refreshAccountEscrowFingerprint(StateContainer& container);
// The held key and the removal eligibility.
void refreshHeldAccountKey(StateContainer& container);
// The ring lists of the user: pending, all, this device's record and, once
// this device's id is known, the other active devices.
void refreshRingDeviceLists(StateContainer& container, const QString& userUid);

// Removes every "pv_sync." keychain entry (forced), then has everything that
// depends on this device's identity read anew, restarts live sync and
// raises the wipe counter. A failed wipe fails and refreshes nothing.
[[nodiscard]] QFuture<void> wipeThisDeviceSyncIdentity(StateContainer& container);

enum class ThisDeviceCardState { loading, statusFailed, notSetUp, waiting, finish, setUp, removed, unknown };
[[nodiscard]] const char* toText(ThisDeviceCardState state);

enum class ClaimStatus { notApproved, claimed, removed, unknown };
// "active" claimed, "pending" (and no record) notApproved, "revoked"
// removed, anything else unknown.
[[nodiscard]] ClaimStatus claimStatusFor(const std::optional<DeviceEnrollmentRecord>& record);

enum class HeldKeyRead { loading, failed, none, held };
struct ThisDeviceCardFields {
  bool loadingStatus = true;
  bool statusFailed = false;
  bool enrolled = false;
  ClaimStatus claimStatus = ClaimStatus::notApproved;
};
[[nodiscard]] ThisDeviceCardState thisDeviceCardStateFor(const ThisDeviceCardFields& fields, HeldKeyRead held);

struct ThisDeviceEscrowView {
  std::optional<QString> code;
  bool codeIsHeld = false;
  bool mismatch = false;
  bool versionAlarm = false;
  std::optional<QString> heldFingerprint;
  friend bool operator==(const ThisDeviceEscrowView&, const ThisDeviceEscrowView&) = default;
};
[[nodiscard]] ThisDeviceEscrowView thisDeviceEscrowView(const std::optional<QString>& heldFingerprint, bool heldLoaded,
                                                        std::optional<std::int64_t> heldVersion,
                                                        bool servedSlotMatchesVersion,
                                                        const std::optional<QString>& servedFingerprint,
                                                        std::optional<std::int64_t> servedVersion);

// The fingerprint text, or for a set-up device (`approverForm`) with a known
// id its enrolment text.
[[nodiscard]] QString thisDeviceQrData(bool approverForm, const std::optional<QString>& deviceId,
                                       const std::optional<QString>& escrowFingerprint,
                                       const std::optional<DocumentsFloorDisplayState>& floor, const QString& words);

[[nodiscard]] QString escrowVersionAlarmHeadline(const QString& deviceName);
[[nodiscard]] QString escrowVersionAlarmBody(const QString& deviceName);

// The card's line for a failure: the unfinished wipe named plainly, else the
// fault's one-line text.
[[nodiscard]] QString thisDeviceCardErrorFor(const std::exception_ptr& error);

// How the devices screens name a ring device.
[[nodiscard]] QString removalDeviceLabel(const DeviceEnrollmentRecord& record);

}  // namespace pv
