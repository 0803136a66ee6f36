// This computer's place in the account's device ring: it registers itself
// ("pending"), verifies another device by its twelve-word fingerprint, holds
// the device the user chose as its approver, and claims what that approver
// delivered: the account private key, the anchor key and document keys in
// DEK lanes. Keys are accepted only from a device whose fingerprint the user
// confirmed and whose signing key is not tombstoned; anything else is a
// result (absent, a mismatch or a quarantine), never a failure, and trusts
// and stores nothing. Transport and keychain failures pass through
// unchanged. This device's secret keys are let go on every path, and an
// account key not handed to the caller is wiped first. Runs on the UI
// thread; futures finish there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/ring/ring_values.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class AccountEscrowTransport;
class AnchorKeyStore;
class CabinetKeyStore;
class Clock;
class DeviceKeyStore;
class DocumentDekLaneTransport;
class EnrollmentRingTransport;
class PairingResumeStore;
class SecureKeyValueStore;
class Sodium;
class SyncDekProvisioner;
class TrustedDeviceRegistry;
struct AccountEscrowPublicKeyWire;
struct DeviceEnrollmentRecord;

// A key handed to the caller: wiped when the last holder lets it go.
using HandedSecretKey = std::shared_ptr<SecretBytes>;

// A device this device decided, by its fingerprint, to accept keys from.
struct ApproverCandidate {
  QString userUid;
  QString deviceId;  // this device's
  QString approverDeviceId;
  QByteArray approverSignPublicKey;  // 32 bytes
  QByteArray approverBoxPublicKey;   // 32 bytes
  friend bool operator==(const ApproverCandidate&, const ApproverCandidate&) = default;
};

struct CandidatePromoted {
  HandedSecretKey accountSecretKey;  // 32 bytes
  std::uint32_t accountKeyVersion = 0;
};
struct CandidateApproverMismatch {
  QString approverDeviceId;  // the one that signed the delivery
};
struct CandidateClaimQuarantined {};
using CandidateClaimResult = std::variant<CandidatePromoted, CandidateApproverMismatch, CandidateClaimQuarantined>;

struct AnchorKeyClaimed {
  HandedSecretKey anchorKey;  // 32 bytes
  std::int64_t keyVersion = 1;
};
struct AnchorKeyClaimQuarantined {};
using AnchorKeyClaimResult = std::variant<AnchorKeyClaimed, AnchorKeyClaimQuarantined>;

enum class DeviceApprovalResult {
  success,
  codeMismatch,
  deviceNotFound,
  notPending,
  cannotApproveSelf,
  refusedTombstoned,
  keysChanged,
  heldKeyNotServed,
};

enum class DekLaneGrantResult {
  success,
  notHolder,
  targetNotFound,
  targetNotEligible,
  targetKeyChanged,
  targetNotOobVerified,
};

// The keys of the device being approved, as its ring document showed them
// when the words were checked.
struct PinnedApprovalTarget {
  QByteArray boxPublicKey;  // 32 bytes
  QString deviceId;
  QByteArray signPublicKey;  // 32 bytes
};

// The opened delivery, shared so it can travel in a future.
using SharedAccountPrivkeyDelivery = std::shared_ptr<AccountPrivkeyDeliveryResult>;

// The text trimmed; none for none, blank, "unknown model" and "unknown
// device" (any case).
[[nodiscard]] std::optional<QString> usableDeviceModelName(const std::optional<QString>& text);

class DeviceEnrollmentService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    std::shared_ptr<const AccountEscrowTransport> escrow;
    std::shared_ptr<const DocumentDekLaneTransport> lanes;
    // The shared keychain store: the device keys and the trusted registry.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    // Default: one over `keychain`.
    std::shared_ptr<const DeviceKeyStore> deviceKeyStore;
    // The enrolment and approval time; default: the system clock.
    std::shared_ptr<Clock> clock;
    // Default: one that keeps its entries in memory.
    std::shared_ptr<const PairingResumeStore> pairing;
  };

  explicit DeviceEnrollmentService(Parts parts);

  [[nodiscard]] QFuture<SelfEnrollResult> selfEnroll(const QString& deviceId, const QString& model,
                                                     const QString& os, const QString& userUid) const;
  [[nodiscard]] QFuture<QString> myFingerprint(const QString& userUid) const;
  // Throws ArgumentValueError for a key that is not 32 bytes.
  [[nodiscard]] QString accountEscrowFingerprint(const QByteArray& escrowPublicKey, std::int64_t keyVersion) const;
  [[nodiscard]] QFuture<std::vector<DeviceEnrollmentRecord>> pendingDevices(const QString& thisDeviceId,
                                                                            const QString& userUid) const;

  // Peer verification: trusts the device as peerVerified and gives its
  // signing key.
  [[nodiscard]] QFuture<std::optional<QByteArray>> adoptApproverSignKeyIfCodeMatches(const QString& deviceId,
                                                                                     const QString& typedWords,
                                                                                     const QString& userUid) const;
  // Stores and trusts nothing.
  [[nodiscard]] QFuture<std::optional<ApproverCandidate>> holdApproverCandidate(const QString& approverDeviceId,
                                                                                const QString& typedWords,
                                                                                const QString& userUid) const;
  [[nodiscard]] QFuture<std::optional<AccountEscrowPublicKeyWire>> adoptEscrowPublicKeyIfCodeMatches(
      const QString& typedWords, const QString& userUid) const;
  // Trusts the candidate as approverOfMe when the key opens.
  [[nodiscard]] QFuture<std::optional<CandidateClaimResult>> claimFromCandidate(
      const AccountEscrowPublicKeyWire& escrowKey, const ApproverCandidate& candidate) const;
  // This device's own delivery, sealed to itself when it minted the key.
  [[nodiscard]] QFuture<std::optional<SharedAccountPrivkeyDelivery>> reclaimMintedAccountPrivkey(
      const QString& thisDeviceId, const AccountEscrowPublicKeyWire& escrowKey, const QString& userUid) const;
  // Only from a device held as approverOfMe.
  [[nodiscard]] QFuture<std::optional<AnchorKeyClaimResult>> claimAnchorKey(const QString& thisDeviceId,
                                                                            const QString& userUid) const;
  [[nodiscard]] QFuture<HandedSecretKey> claimApprovedDek(const QString& approverDeviceId, std::int64_t dekVersion,
                                                          const QString& thisDeviceId, const QString& documentUid,
                                                          const QByteArray& approverSignPublicKey,
                                                          const QString& userUid) const;
  // As claimApprovedDek, and a DEK that came back is stored under the
  // version. Null when none came back.
  [[nodiscard]] QFuture<HandedSecretKey> claimAndAdoptDek(const QString& approverDeviceId, std::int64_t dekVersion,
                                                          const QString& thisDeviceId,
                                                          std::shared_ptr<const SyncDekProvisioner> provisioner,
                                                          const QString& documentUid,
                                                          const QByteArray& approverSignPublicKey,
                                                          const QString& userUid) const;

  // Approves a pending device whose enrolment words the user typed: seals
  // the account private key, and the anchor and cabinet keys when held, to
  // its box key, signs each delivery, trusts it (approvedByMe) and makes its
  // ring document active. Deliveries this device already made are kept; one
  // by anyone else is keysChanged. `accountPrivateKey` (32 bytes) stays the
  // caller's and reads all zero once the future has finished, however.
  [[nodiscard]] QFuture<DeviceApprovalResult> approve(std::int64_t accountKeyVersion,
                                                      std::shared_ptr<SecretBytes> accountPrivateKey,
                                                      const QString& thisDeviceId, const QString& targetDeviceId,
                                                      const QString& typedWords, const QString& userUid) const;
  // Whether the cloud's escrow public key of the version is this one.
  [[nodiscard]] QFuture<bool> isHeldKeyServed(std::int64_t accountKeyVersion, const QByteArray& accountPublicKey,
                                              const QString& userUid) const;
  // Seals the document's DEK of exactly `dekVersion` to a device trusted
  // here with the keys of its ring document; notHolder when that version
  // is not held.
  [[nodiscard]] QFuture<DekLaneGrantResult> grantDocumentDekLane(
      const QString& thisDeviceId, std::int64_t dekVersion, std::shared_ptr<const SyncDekProvisioner> provisioner,
      const QString& documentUid, const QString& targetDeviceId, const QString& userUid) const;
  // Whether any device trusted here left the target a lane (unchecked).
  [[nodiscard]] QFuture<bool> targetHoldsKnownLane(std::int64_t dekVersion, const QString& documentUid,
                                                   const QString& targetDeviceId, const QString& userUid) const;
  // Fails with ArgumentValueError ("name", "nothing left to save") when the
  // typed name cleans to nothing.
  [[nodiscard]] QFuture<void> renameDevice(const QString& deviceId, const QString& typedName,
                                           const QString& userUid) const;

  [[nodiscard]] const TrustedDeviceRegistry& registry() const { return *registry_; }
  [[nodiscard]] const EnrollmentRingTransport& ring() const { return *ring_; }

  // For tests: sees each account key this service opened and did not hand
  // out, once wiped and before it is freed.
  void observeDisposedAccountKeys(std::function<void(QByteArrayView)> observer);

 private:
  [[nodiscard]] QFuture<std::optional<SharedAccountPrivkeyDelivery>> openDelivery(
      AccountPrivkeyDeliveryMode mode, const AccountEscrowPublicKeyWire& escrowKey, const QString& thisDeviceId,
      const QString& userUid, const std::optional<ApproverCandidate>& candidate) const;
  // The record's keys pass the candidate checks and match the typed words.
  [[nodiscard]] QFuture<bool> acceptable(const DeviceEnrollmentRecord& record, const QString& typedWords,
                                         const QString& userUid) const;
  [[nodiscard]] QFuture<DeviceApprovalResult> approveLocked(std::int64_t accountKeyVersion,
                                                            std::shared_ptr<const SecretBytes> accountPrivateKey,
                                                            const QString& thisDeviceId,
                                                            const PinnedApprovalTarget& target,
                                                            const QString& userUid) const;

  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const EnrollmentRingTransport> ring_;
  std::shared_ptr<const AccountEscrowTransport> escrow_;
  std::shared_ptr<const DocumentDekLaneTransport> lanes_;
  std::shared_ptr<const DeviceKeyStore> devices_;
  std::shared_ptr<const TrustedDeviceRegistry> registry_;
  std::shared_ptr<const AnchorKeyStore> anchors_;
  std::shared_ptr<const CabinetKeyStore> cabinets_;
  std::shared_ptr<const PairingResumeStore> pairing_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<std::function<void(QByteArrayView)>> disposed_;
};

// The 64-byte provenance signature of a wrap of the account private key,
// signed with this device's signing key from `deviceKeyStore`.
[[nodiscard]] QFuture<QByteArray> signAccountPrivkeyWrapAsThisDevice(
    std::uint32_t accountKeyVersion, const QString& approverDeviceId, const DeviceKeyStore& deviceKeyStore,
    const QByteArray& targetBoxPublicKey, const QString& targetDeviceId, const QByteArray& targetSignPublicKey,
    const QByteArray& accountPublicKey, const QByteArray& sealed, std::shared_ptr<const Sodium> sodium,
    const QString& userUid);

// The account public key of the secret key; the copy is wiped on every path.
[[nodiscard]] QByteArray accountPublicKeyOf(const Sodium& sodium, QByteArrayView accountSecretKey);

}  // namespace pv
