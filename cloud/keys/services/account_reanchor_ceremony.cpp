#include "cloud/keys/services/account_reanchor_ceremony.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <utility>

#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/resilience.h"
#include "core/future_watch.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Prepared = AccountReAnchorPrepareResult;
using Affirmed = AccountReAnchorAffirmResult;

QFuture<Prepared> preparedAs(Prepared result) { return QtFuture::makeReadyFuture(std::move(result)); }

QString notMet(const char* reason) { return QString::fromUtf8(reason); }

// The anchor key in guarded memory of its own, freed (and wiped) with the
// last holder.
SharedSecretKey guardedCopy(const SecretBytes& key) {
  return std::make_shared<const SecretBytes>(SecretBytes::copyOf(key.view()));
}

}  // namespace

AccountReAnchorCeremony::AccountReAnchorCeremony(std::shared_ptr<const RecoveryAnchorTransport> anchors,
                                                 std::shared_ptr<const DocumentRegistryTransport> registry,
                                                 std::shared_ptr<const EnrollmentRingTransport> ring,
                                                 std::shared_ptr<const Sodium> sodium, QString thisDeviceId,
                                                 std::shared_ptr<const SecureKeyValueStore> keychain)
    : anchors_(std::move(anchors)),
      registry_(std::move(registry)),
      ring_(std::move(ring)),
      sodium_(std::move(sodium)),
      trusted_(std::make_shared<const TrustedDeviceRegistry>(keychain)),
      devices_(std::make_shared<const DeviceKeyStore>(keychain)),
      accountKeys_(std::make_shared<const AccountKeyStore>(keychain, sodium_)),
      anchorKeys_(std::make_shared<const AnchorKeyStore>(keychain)),
      floors_(std::make_shared<const DocumentManifestFloorStore>(keychain)),
      manifests_(std::make_shared<const DocumentManifestService>(sodium_, std::move(thisDeviceId), registry_, trusted_,
                                                                 floors_)) {}

bool AccountReAnchorCeremony::bytesEqual(const QByteArray& a, const QByteArray& b) noexcept {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

QFuture<AccountReAnchorPrepareResult> AccountReAnchorCeremony::prepare(const QString& thisDeviceId,
                                                                       const QString& userUid) const {
  const AccountReAnchorCeremony self = *this;
  return thenOn(app(), accountKeys_->wasObtainedViaRecovery(userUid), [self, thisDeviceId, userUid](bool recovered) {
    if (!recovered) return preparedAs(AccountReAnchorPreconditionsNotMet{notMet(reanchor_reason::kNotRecovered)});
    return thenOn(app(), self.anchorKeys_->read(userUid), [=](const SharedAnchorKeyRecord& record) {
      if (!record) return preparedAs(AccountReAnchorPreconditionsNotMet{notMet(reanchor_reason::kNoAnchorKey)});
      const SharedSecretKey anchorKey = guardedCopy(record->key);
      return thenOn(app(), self.ring_->fetchDevice(thisDeviceId, userUid),
                    [=](const std::optional<DeviceEnrollmentRecord>& entry) {
                      if (!entry || entry->status != QLatin1String("active")) {
                        return preparedAs(AccountReAnchorPreconditionsNotMet{notMet(reanchor_reason::kNotActive)});
                      }
                      return thenOn(
                          app(), self.anchors_->fetchAnchorsDescending(RecoveryAnchorTransport::kBeaconLimit, userUid),
                          [=](const QList<AnchorBeacon>& beacons) {
                            const auto chosen = std::find_if(beacons.begin(), beacons.end(), [&](const AnchorBeacon& b) {
                              return verifyAnchorBeaconMac(*self.sodium_, b, *anchorKey);
                            });
                            if (chosen == beacons.end()) return preparedAs(AccountReAnchorNoValidBeacon{});
                            const AnchorBeacon beacon = *chosen;
                            const void* issuer = self.identity_.get();
                            if (bytesEqual(beacon.revokedDevicesDigest, revokedDevicesDigest(*self.sodium_, {}))) {
                              return preparedAs(
                                  AccountReAnchorNeedsAffirmation{ReAnchorAffirmationToken(beacon, {}, issuer)});
                            }
                            return thenOn(
                                app(), self.registry_->fetchManifestVersion(beacon.floorSeed.manifestVersion, userUid),
                                [=](const ManifestVersionRead& read) -> Prepared {
                                  if (!read.exists) {
                                    return AccountReAnchorRevokedListUnverifiable{notMet(reanchor_reason::kManifestGone)};
                                  }
                                  if (!read.manifest) {
                                    return AccountReAnchorRevokedListUnverifiable{
                                        notMet(reanchor_reason::kManifestUndecodable)};
                                  }
                                  const QList<RevokedDevice>& revoked = read.manifest->revokedDevices;
                                  if (!bytesEqual(revokedDevicesDigest(*self.sodium_, revoked),
                                                  beacon.revokedDevicesDigest)) {
                                    return AccountReAnchorRevokedListUnverifiable{
                                        notMet(reanchor_reason::kDigestMismatch)};
                                  }
                                  return AccountReAnchorNeedsAffirmation{
                                      ReAnchorAffirmationToken(beacon, revoked, issuer)};
                                });
                          });
                    });
    });
  });
}

QFuture<AccountReAnchorAffirmResult> AccountReAnchorCeremony::affirm(const AccountReAnchorNeedsAffirmation& prepared,
                                                                     const QString& thisDeviceId,
                                                                     const QString& userUid) const {
  if (prepared.token.issuer_ != identity_.get()) {
    throw ArgumentError("prepared", "must come from this ceremony's prepare");
  }
  const AccountReAnchorCeremony self = *this;
  const AnchorBeacon beacon = prepared.token.beacon();
  const QList<RevokedDevice> coupled = prepared.token.revokedDevices();

  // Steps 4 to 14; any failure among them becomes AccountReAnchorFailed.
  const auto reAnchor = [=](SharedSecretKey anchorKey, std::int64_t anchorKeyVersion) -> QFuture<Affirmed> {
    QFuture<Affirmed> steps = thenOn(
        app(), self.registry_->fetchHighestManifestVersionNumber(userUid),
        [=](const std::optional<std::int64_t>& highest) {
          const std::int64_t version = std::max(highest.value_or(0), beacon.floorSeed.manifestVersion) + 1;
          const std::int64_t epoch = beacon.epoch + 1;
          QList<ManifestEntry> entries;
          for (const AnchorBeaconFloorEntry& entry : beacon.floorSeed.entries) {
            entries.push_back(ManifestEntry{entry.documentUid, entry.dekVersion});
          }
          return thenOn(app(), self.trusted_->allTombstones(userUid), [=](const QList<RevokedDevice>& tombstones) {
            // Used whether or not it is full: more than the manifest holds
            // makes the signing refuse.
            const RevokedDevicesUnion joined = unionRevokedDevices(coupled, {}, tombstones);
            const QList<RevokedDevice> revoked = std::visit([](const auto& u) { return u.devices; }, joined);
            return thenOn(app(), self.devices_->ensureSignKeyPair(self.sodium_, userUid), [=](SharedKeyPair sign) {
              const DocumentManifest manifest = signDocumentManifest(*self.sodium_, entries, version, epoch, revoked,
                                                                     thisDeviceId, sign->secretKey, userUid);
              sign.reset();
              return thenOn(
                  app(), self.manifests_->mintCouplingBeacon(anchorKey, anchorKeyVersion, manifest, userUid),
                  [=](const AnchorBeacon& minted) {
                    return thenOn(
                        app(), self.registry_->writeReAnchorRootBatch(minted, manifest, userUid), [=] {
                          return thenOn(
                              app(), self.manifests_->corroborateReAnchor(manifest, anchorKey, userUid),
                              [=](const std::optional<BeaconCorroboration>& corroboration) {
                                return thenOn(
                                    app(), self.floors_->raise(userUid, manifest, corroboration),
                                    [=](const ManifestFloorResult& raised) -> QFuture<Affirmed> {
                                      if (const auto* alarm = std::get_if<ManifestFloorAlarmed>(&raised)) {
                                        return QtFuture::makeReadyFuture(Affirmed(AccountReAnchorFailed{
                                            QStringLiteral("the manifest floor at version %1 refused the "
                                                           "re-anchored manifest version %2")
                                                .arg(alarm->floorVersion)
                                                .arg(alarm->manifestVersion)}));
                                      }
                                      return thenOn(app(), self.accountKeys_->markReAnchored(userUid),
                                                    [] { return Affirmed(AccountReAnchorCompleted{}); });
                                    });
                              });
                        });
                  });
            });
          });
        });
    return continueOn(app(), steps, [](const QFuture<Affirmed>& ended) -> Affirmed {
      if (const std::exception_ptr failure = failureOf(ended)) return AccountReAnchorFailed{errorText(failure)};
      if (!holdsValue(ended)) return AccountReAnchorFailed{QStringLiteral("cancelled")};
      return ended.result();
    });
  };

  // Steps 1 and 2: failures here reach the caller.
  return thenOn(app(), devices_->ensureSignKeyPair(sodium_, userUid), [=](SharedKeyPair sign) {
    const QByteArray signPublicKey = sign->publicKey;
    sign.reset();
    return thenOn(app(), self.trusted_->trust(userUid, thisDeviceId, signPublicKey, TrustOrigin::self),
                  [=](TrustResult) {
                    return thenOn(app(), self.anchorKeys_->read(userUid),
                                  [=](const SharedAnchorKeyRecord& record) -> QFuture<Affirmed> {
                                    if (!record) {
                                      return QtFuture::makeReadyFuture(Affirmed(
                                          AccountReAnchorPreconditionsNotMet{notMet(reanchor_reason::kAnchorKeyGone)}));
                                    }
                                    return reAnchor(guardedCopy(record->key), record->version);
                                  });
                  });
  });
}

}  // namespace pv
