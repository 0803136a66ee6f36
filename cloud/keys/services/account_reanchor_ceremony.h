// The re-anchor ceremony: a device that restored the account's keys with
// the recovery code makes itself the account's new root of trust. `prepare`
// checks that it may and finds the newest anchor beacon its anchor key
// authenticates, with the revoked devices coupled to it; after the user's
// affirmation `affirm` trusts this device's own signing key, signs a
// manifest carrying the beacon's document floor into a new re-anchor epoch,
// writes it with a new coupled beacon in one batch, raises the local
// manifest floor and marks the account re-anchored here. The anchor key and
// each copy of the signing secret live in guarded memory only while a call
// runs. UI thread; futures finish there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"

namespace pv {

class AccountKeyStore;
class AnchorKeyStore;
class DeviceKeyStore;
class DocumentManifestFloorStore;
class DocumentManifestService;
class DocumentRegistryTransport;
class EnrollmentRingTransport;
class RecoveryAnchorTransport;
class SecureKeyValueStore;
class Sodium;
class TrustedDeviceRegistry;

namespace reanchor_reason {
inline constexpr const char* kNotRecovered = "this device did not obtain its account key via the recovery ceremony";
inline constexpr const char* kNoAnchorKey =
    "this device holds no K_anchor yet — the recovery ceremony that obtained this account key predates C1, or "
    "K_anchor capture is still pending";
inline constexpr const char* kNotActive = "this device is not an active ring member";
inline constexpr const char* kManifestGone = "the manifest this beacon is coupled to no longer exists";
inline constexpr const char* kManifestUndecodable = "the manifest this beacon is coupled to exists but doesn't decode";
inline constexpr const char* kDigestMismatch =
    "this beacon's revoked-devices digest does not match the manifest it is coupled to";
inline constexpr const char* kAnchorKeyGone = "this device no longer holds a K_anchor";
}  // namespace reanchor_reason

class AccountReAnchorCeremony;

// What passes from `prepare` to `affirm`; only the ceremony makes one.
class ReAnchorAffirmationToken {
 public:
  [[nodiscard]] const AnchorBeacon& beacon() const noexcept { return beacon_; }
  // Empty when the beacon records no revoked device.
  [[nodiscard]] const QList<RevokedDevice>& revokedDevices() const noexcept { return revokedDevices_; }

 private:
  friend class AccountReAnchorCeremony;
  ReAnchorAffirmationToken(AnchorBeacon beacon, QList<RevokedDevice> revoked, const void* issuer)
      : beacon_(std::move(beacon)), revokedDevices_(std::move(revoked)), issuer_(issuer) {}

  AnchorBeacon beacon_;
  QList<RevokedDevice> revokedDevices_;
  const void* issuer_ = nullptr;
};

struct AccountReAnchorNeedsAffirmation {
  ReAnchorAffirmationToken token;
};
struct AccountReAnchorPreconditionsNotMet {
  QString reason;
};
struct AccountReAnchorNoValidBeacon {};
struct AccountReAnchorRevokedListUnverifiable {
  QString reason;
};
using AccountReAnchorPrepareResult =
    std::variant<AccountReAnchorNeedsAffirmation, AccountReAnchorPreconditionsNotMet, AccountReAnchorNoValidBeacon,
                 AccountReAnchorRevokedListUnverifiable>;

struct AccountReAnchorCompleted {};
struct AccountReAnchorFailed {
  QString error;  // the text of what stopped it
};
using AccountReAnchorAffirmResult =
    std::variant<AccountReAnchorCompleted, AccountReAnchorFailed, AccountReAnchorPreconditionsNotMet>;

class AccountReAnchorCeremony {
 public:
  // Every part is required; the registry, key stores and floor store are
  // made over `keychain` (the trusted registry without the library, so its
  // trust makes no tombstone check).
  AccountReAnchorCeremony(std::shared_ptr<const RecoveryAnchorTransport> anchors,
                          std::shared_ptr<const DocumentRegistryTransport> registry,
                          std::shared_ptr<const EnrollmentRingTransport> ring, std::shared_ptr<const Sodium> sodium,
                          QString thisDeviceId, std::shared_ptr<const SecureKeyValueStore> keychain);

  // Transport and keychain failures reach the caller.
  [[nodiscard]] QFuture<AccountReAnchorPrepareResult> prepare(const QString& thisDeviceId,
                                                              const QString& userUid) const;
  // `prepared` must come from this object's `prepare` (ArgumentError
  // otherwise). Failures of the signing key, its trust and the anchor-key
  // read reach the caller; every later one is AccountReAnchorFailed, and
  // what was written stays.
  [[nodiscard]] QFuture<AccountReAnchorAffirmResult> affirm(const AccountReAnchorNeedsAffirmation& prepared,
                                                            const QString& thisDeviceId,
                                                            const QString& userUid) const;

  // Same length, same byte at every position.
  [[nodiscard]] static bool bytesEqual(const QByteArray& a, const QByteArray& b) noexcept;

 private:
  std::shared_ptr<const RecoveryAnchorTransport> anchors_;
  std::shared_ptr<const DocumentRegistryTransport> registry_;
  std::shared_ptr<const EnrollmentRingTransport> ring_;
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const TrustedDeviceRegistry> trusted_;
  std::shared_ptr<const DeviceKeyStore> devices_;
  std::shared_ptr<const AccountKeyStore> accountKeys_;
  std::shared_ptr<const AnchorKeyStore> anchorKeys_;
  std::shared_ptr<const DocumentManifestFloorStore> floors_;
  std::shared_ptr<const DocumentManifestService> manifests_;
  // What the tokens of this ceremony (and of its copies) are issued by.
  std::shared_ptr<const int> identity_ = std::make_shared<const int>(0);
};

}  // namespace pv
