#include "cloud/keys/services/document_sync_enable_flow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

#include <ostream>
#include <utility>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/services/account_escrow_service.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcEnable, "pv.cloud.keys.enable")

QObject* app() { return QCoreApplication::instance(); }

using Result = DocumentSyncEnableFlowResult;
using Parts = DocumentSyncEnableFlow::Parts;

// The account's root as this device resolved it: a stop, or the escrow
// public key to escrow the DEK to and a recovery code to show.
struct Root {
  std::optional<Result> stop;
  QByteArray escrowPublicKey;
  std::optional<QString> recoveryCode;
};

QFuture<Root> stopWith(Result result) { return QtFuture::makeReadyFuture(Root{std::move(result), {}, {}}); }

std::shared_ptr<const SecretBytes> guardedCopy(const SecretBytes& key) {
  return std::make_shared<const SecretBytes>(SecretBytes::copyOf(key.view()));
}

bool sameKey(const std::optional<AccountEscrowPublicKeyWire>& served, std::int64_t version, const QByteArray& key) {
  return served && served->accountKeyVersion == version && served->escrowPublicKey == key;
}

// The key held for `store`, else 32 new random bytes stored at `version`.
template <class Store>
QFuture<std::shared_ptr<const SecretBytes>> readOrMint(const Parts& p, std::shared_ptr<const Store> store,
                                                       std::int64_t version, const QString& userUid) {
  const std::shared_ptr<const Sodium> sodium = p.sodium;
  return thenOn(app(), store->read(userUid), [sodium, store, version, userUid](const auto& record) {
    if (record) return QtFuture::makeReadyFuture(guardedCopy(record->key));
    auto minted = std::make_shared<SecretBytes>(Sodium::kKeyBytes);
    sodium->randomBytes(minted->span());
    std::shared_ptr<const SecretBytes> key = minted;
    return thenOn(app(), store->write(userUid, *key, version), [key](bool) { return key; });
  });
}

// Genesis step 8, and the anchor escrow's resumption: the three keys under
// a recovery code, each at the account key's version.
QFuture<std::optional<QString>> enrolRecoveryCode(const Parts& p, const SharedAccountKeyRecord& account,
                                                  const QString& userUid) {
  const std::int64_t version = account->accountKeyVersion;
  return thenOn(app(), readOrMint(p, p.anchorKeyStore, version, userUid), [p, account, version, userUid](
                                                                              std::shared_ptr<const SecretBytes> anchor) {
    return thenOn(app(), readOrMint(p, p.cabinetKeyStore, version, userUid),
                  [p, account, version, userUid, anchor](std::shared_ptr<const SecretBytes> cabinet) {
                    return thenOn(app(),
                                  p.escrowService->ensureRecoveryCodeEnrolled(version, account->secretKey, *cabinet,
                                                                              version, *anchor, version, userUid),
                                  [account, anchor, cabinet](const std::optional<QString>& code) { return code; });
                  });
  });
}

// Only on the device that minted the account key: mints the missing anchor
// key and enrols the recovery code, unless the account already escrowed an
// anchor this device does not hold.
QFuture<std::optional<QString>> resumeAnchorEscrow(const Parts& p, const QString& userUid) {
  return thenOn(app(), p.anchorKeyStore->read(userUid), [p, userUid](const SharedAnchorKeyRecord& anchor) {
    if (anchor) return QtFuture::makeReadyFuture(std::optional<QString>());
    return thenOn(
        app(), p.escrow->fetchRecoveryWrappedAnchorsNewestFirst(userUid),
        [p, userUid](const QList<AccountAnchorRecoveryWire>& escrowed) -> QFuture<std::optional<QString>> {
          if (!escrowed.isEmpty()) {
            qCWarning(lcEnable).noquote()
                << "DocumentSyncEnableFlow: an anchor recovery blob already exists for" << userUid
                << "but this device holds no local K_anchor — NOT re-minting (that would orphan the already-escrowed "
                   "generation). This device cannot author beacons/re-anchor until it re-obtains K_anchor through a "
                   "path this build does not yet drive.";
            return QtFuture::makeReadyFuture(std::optional<QString>());
          }
          return thenOn(app(), p.accountKeyStore->read(userUid), [p, userUid](const SharedAccountKeyRecord& account) {
            if (!account) {
              throw StateError("DocumentSyncEnableFlow: no account key held while resuming K_anchor escrow for " +
                               userUid.toStdString());
            }
            return enrolRecoveryCode(p, account, userUid);
          });
        });
  });
}

// Trusts this device's own signing key as self; false when it is tombstoned
// (the account key is then cleared).
QFuture<bool> trustSelf(const Parts& p, const QString& deviceId, const QString& userUid) {
  return thenOn(app(), p.deviceKeyStore->ensureSignKeyPair(p.sodium, userUid), [p, deviceId, userUid](SharedKeyPair sign) {
    const QByteArray signPublicKey = sign->publicKey;
    sign.reset();
    return thenOn(app(), p.trustedDevices->trust(userUid, deviceId, signPublicKey, TrustOrigin::self),
                  [p, userUid](TrustResult trusted) -> QFuture<bool> {
                    if (trusted == TrustResult::trusted) return QtFuture::makeReadyFuture(true);
                    return thenOn(app(), p.accountKeyStore->clear(userUid), [] { return false; });
                  });
  });
}

// Genesis step 1: the candidate this device minted before, else a new one.
QFuture<SharedAccountKeyRecord> genesisCandidate(const Parts& p, const QString& userUid) {
  return thenOn(app(), p.accountKeyStore->read(userUid), [p, userUid](const SharedAccountKeyRecord& held) {
    return thenOn(app(), p.accountKeyStore->wasMintedByThisDevice(userUid),
                  [p, userUid, held](bool minted) -> QFuture<SharedAccountKeyRecord> {
                    if (held && minted) return QtFuture::makeReadyFuture(held);
                    return thenOn(app(), p.accountKeyStore->clear(userUid), [p, userUid] {
                      auto pair = std::make_shared<const KeyPair>(generateAccountKeyPair(*p.sodium));
                      return thenOn(app(), p.accountKeyStore->write(1, userUid, pair->publicKey, pair->secretKey),
                                    [p, userUid, pair](bool stored) {
                                      if (!stored) {
                                        throw StateError(
                                            "DocumentSyncEnableFlow: the account key store refused the genesis "
                                            "candidate after it was cleared");
                                      }
                                      return thenOn(app(), p.accountKeyStore->recordMintedKey(userUid, pair->publicKey),
                                                    [p, userUid] {
                                                      return thenOn(app(),
                                                                    p.accountKeyStore->markMintedByThisDevice(userUid),
                                                                    [p, userUid] { return p.accountKeyStore->read(userUid); });
                                                    });
                                    });
                    });
                  });
  });
}

QFuture<Root> genesis(const Parts& p, const QString& deviceId, const QString& userUid) {
  return thenOn(app(), genesisCandidate(p, userUid), [p, deviceId, userUid](const SharedAccountKeyRecord& candidate) {
    if (!candidate) throw StateError("DocumentSyncEnableFlow: the genesis candidate could not be read back");
    const std::int64_t version = candidate->accountKeyVersion;
    const auto keyVersion = static_cast<std::uint32_t>(version);
    // Steps 6 to 9 once the root is this device's.
    const auto won = [p, deviceId, userUid, candidate]() -> QFuture<Root> {
      return thenOn(app(), trustSelf(p, deviceId, userUid), [p, userUid, candidate](bool trusted) -> QFuture<Root> {
        if (!trusted) return stopWith(DocumentSyncEnableFlowOwnKeyTombstoned{});
        return thenOn(app(), enrolRecoveryCode(p, candidate, userUid), [candidate](const std::optional<QString>& code) {
          return Root{std::nullopt, candidate->publicKey, code};
        });
      });
    };
    return thenOn(app(), p.deviceKeyStore->ensureKeyPair(p.sodium, userUid), [=](SharedKeyPair box) {
      const WrappedAccountPrivkey wrap =
          wrapAccountPrivkeyToDevice(*p.sodium, keyVersion, candidate->secretKey, deviceId, box->publicKey, userUid);
      const QByteArray boxPublic = box->publicKey;
      box.reset();
      return thenOn(app(), p.deviceKeyStore->ensureSignKeyPair(p.sodium, userUid), [=](SharedKeyPair sign) {
        const RotationAttestation rotation = signRotationAttestation(*p.sodium, userUid, keyVersion,
                                                                     candidate->publicKey, deviceId, sign->secretKey);
        const QByteArray signPublic = sign->publicKey;
        sign.reset();
        return thenOn(
            app(),
            signAccountPrivkeyWrapAsThisDevice(keyVersion, deviceId, *p.deviceKeyStore, boxPublic, deviceId,
                                               signPublic, candidate->publicKey, wrap.sealed, p.sodium, userUid),
            [=](const QByteArray& delivery) {
              const GenesisRootBatch batch{version,           p.clock->now().toMSecsSinceEpoch(), deviceId,
                                           rotation.signature, candidate->publicKey, delivery, wrap.sealed};
              return thenOn(app(), p.ring->writeGenesisRootBatch(batch, userUid),
                            [=](GenesisRootBatchResult written) -> QFuture<Root> {
                              if (written == GenesisRootBatchResult::won) return won();
                              if (written == GenesisRootBatchResult::unknown) {
                                return stopWith(DocumentSyncEnableFlowGenesisUnknown{});
                              }
                              // Lost: unless the root is this device's own candidate.
                              QFuture<std::optional<AccountEscrowPublicKeyWire>> served =
                                  p.escrow->fetchEscrowPublicKeyAtVersion(1, userUid);
                              return continueOn(
                                  app(), served,
                                  [=](const QFuture<std::optional<AccountEscrowPublicKeyWire>>& read) -> QFuture<Root> {
                                    if (failureOf(read) || !holdsValue(read) || !read.result()) {
                                      return stopWith(DocumentSyncEnableFlowGenesisUnknown{});
                                    }
                                    const AccountEscrowPublicKeyWire root = *read.result();
                                    if (sameKey(root, version, candidate->publicKey) && root.signerDeviceId == deviceId) {
                                      return won();
                                    }
                                    return thenOn(app(), p.accountKeyStore->clear(userUid), [] {
                                      return Root{Result(DocumentSyncEnableFlowNeedsPeerApproval{}), {}, {}};
                                    });
                                  });
                            });
            });
      });
    });
  });
}

// Root trust step 3: this device minted the key but no longer holds it.
QFuture<Root> reclaimMinted(const Parts& p, const QString& deviceId, const QString& userUid) {
  return thenOn(app(), p.accountKeyStore->wasMintedByThisDevice(userUid), [p, deviceId, userUid](bool minted) {
    if (!minted) return stopWith(DocumentSyncEnableFlowNeedsAccountKeyClaim{});
    return thenOn(app(), p.accountKeyStore->mintedKey(userUid), [p, deviceId,
                                                                 userUid](const std::optional<MintedAccountKey>& key) {
      if (!key) return stopWith(DocumentSyncEnableFlowServedKeyMismatch{});
      const MintedAccountKey mintedKey = *key;
      return thenOn(
          app(), p.escrow->fetchEscrowPublicKeyAtVersion(mintedKey.keyVersion, userUid),
          [p, deviceId, userUid, mintedKey](const std::optional<AccountEscrowPublicKeyWire>& served) {
            const bool servedMatches = sameKey(served, mintedKey.keyVersion, mintedKey.publicKey);
            AccountEscrowPublicKeyWire own;
            own.escrowPublicKey = mintedKey.publicKey;
            own.accountKeyVersion = mintedKey.keyVersion;
            return thenOn(
                app(), p.enrollment->reclaimMintedAccountPrivkey(deviceId, own, userUid),
                [=](const std::optional<SharedAccountPrivkeyDelivery>& delivery) -> QFuture<Root> {
                  AccountPrivkeyDelivered* opened =
                      delivery && *delivery ? std::get_if<AccountPrivkeyDelivered>(delivery->get()) : nullptr;
                  if (opened == nullptr) return stopWith(DocumentSyncEnableFlowNeedsAccountKeyClaim{});
                  qCWarning(lcEnable).noquote()
                      << QStringLiteral("DocumentSyncEnableFlow: reclaimed device ") + deviceId +
                             QStringLiteral(
                                 "'s account key from its own wrapped_privkeys wrap — AccountKeyStore did not already "
                                 "hold a trusted copy despite this device believing itself the root (mint provenance "
                                 "set). If this fires repeatedly for the same device, investigate the keychain "
                                 "round-trip, not this reclaim path — it is working as designed.");
                  const SharedAccountPrivkeyDelivery held = *delivery;
                  QFuture<bool> stored = p.accountKeyStore->write(mintedKey.keyVersion, userUid, mintedKey.publicKey,
                                                                  opened->privateKey);
                  QFuture<bool> wiped = continueOn(app(), stored, [held](const QFuture<bool>& ended) {
                    if (auto* spent = std::get_if<AccountPrivkeyDelivered>(held.get())) spent->privateKey.wipe();
                    return ended;
                  });
                  return thenOn(app(), wiped, [=](bool kept) -> QFuture<Root> {
                    if (!kept) return stopWith(DocumentSyncEnableFlowNeedsAccountKeyClaim{});
                    if (!servedMatches) return stopWith(DocumentSyncEnableFlowServedKeyMismatch{});
                    return thenOn(app(), trustSelf(p, deviceId, userUid), [=](bool trusted) -> QFuture<Root> {
                      if (!trusted) return stopWith(DocumentSyncEnableFlowOwnKeyTombstoned{});
                      return thenOn(app(), resumeAnchorEscrow(p, userUid), [mintedKey](const std::optional<QString>& code) {
                        return Root{std::nullopt, mintedKey.publicKey, code};
                      });
                    });
                  });
                });
          });
    });
  });
}

QFuture<Root> rootTrust(const Parts& p, const QString& deviceId, const QString& userUid) {
  return thenOn(app(), p.accountKeyStore->read(userUid), [p, deviceId, userUid](const SharedAccountKeyRecord& held) {
    if (!held) return reclaimMinted(p, deviceId, userUid);
    const std::int64_t version = held->accountKeyVersion;
    const QByteArray publicKey = held->publicKey;
    return thenOn(
        app(), p.escrow->fetchEscrowPublicKeyAtVersion(version, userUid),
        [p, deviceId, userUid, version, publicKey](const std::optional<AccountEscrowPublicKeyWire>& served) {
          if (!sameKey(served, version, publicKey)) return stopWith(DocumentSyncEnableFlowServedKeyMismatch{});
          return thenOn(app(), p.accountKeyStore->mintedKey(userUid),
                        [=](const std::optional<MintedAccountKey>& minted) -> QFuture<Root> {
                          const bool mintedHere = minted && minted->keyVersion == version && minted->publicKey == publicKey;
                          if (!mintedHere) return QtFuture::makeReadyFuture(Root{std::nullopt, publicKey, std::nullopt});
                          return thenOn(app(), trustSelf(p, deviceId, userUid), [=](bool trusted) -> QFuture<Root> {
                            if (!trusted) return stopWith(DocumentSyncEnableFlowOwnKeyTombstoned{});
                            return thenOn(app(), resumeAnchorEscrow(p, userUid), [publicKey](const std::optional<QString>& code) {
                              return Root{std::nullopt, publicKey, code};
                            });
                          });
                        });
        });
  });
}

}  // namespace

void PrintTo(const DocumentSyncEnableFlowRan& value, std::ostream* os) {
  *os << "DocumentSyncEnableFlowRan{result index " << value.result.index()
      << (value.recoveryCode ? ", with a recovery code}" : ", no recovery code}");
}

DocumentSyncEnableFlow::DocumentSyncEnableFlow(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
}

QFuture<DocumentSyncEnableFlowResult> DocumentSyncEnableFlow::run(std::optional<std::int64_t> consentedHeadVersion,
                                                                  const QString& deviceId, const QString& model,
                                                                  const QString& platform,
                                                                  const QString& userUid) const {
  return runFlow(false, consentedHeadVersion, deviceId, model, platform, userUid);
}

QFuture<DocumentSyncEnableFlowResult> DocumentSyncEnableFlow::runRematerialize(
    std::optional<std::int64_t> consentedHeadVersion, const QString& deviceId, const QString& model,
    const QString& platform, const QString& userUid) const {
  return runFlow(true, consentedHeadVersion, deviceId, model, platform, userUid);
}

QFuture<DocumentSyncEnableFlowResult> DocumentSyncEnableFlow::runFlow(bool rematerialize,
                                                                      std::optional<std::int64_t> consented,
                                                                      const QString& deviceId, const QString& model,
                                                                      const QString& platform,
                                                                      const QString& userUid) const {
  const Parts p = parts_;
  // Steps 3 to 5 once the root is resolved.
  const auto registerDocument = [p, rematerialize, consented, deviceId, userUid](const Root& root) -> QFuture<Result> {
    if (root.stop) return QtFuture::makeReadyFuture(*root.stop);
    return thenOn(app(), p.accountKeyStore->wasObtainedViaRecovery(userUid), [=](bool recovered) {
      return thenOn(app(), p.accountKeyStore->wasReAnchored(userUid), [=](bool reAnchored) -> QFuture<Result> {
        if (recovered && !reAnchored) {
          return QtFuture::makeReadyFuture(Result(DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest{}));
        }
        return thenOn(app(), p.deviceKeyStore->ensureSignKeyPair(p.sodium, userUid), [=](SharedKeyPair sign) {
          std::shared_ptr<const SecretBytes> signSecret = guardedCopy(sign->secretKey);
          sign.reset();
          const DocumentRegistryService& registry = *p.registryService;
          QFuture<DocumentSyncEnableResult> ran =
              rematerialize
                  ? registry.rematerializeAsNewDocument(consented, root.escrowPublicKey, deviceId, signSecret, userUid)
                  : registry.enableSync(consented, root.escrowPublicKey, deviceId, signSecret, userUid);
          signSecret.reset();
          const std::optional<QString> code = root.recoveryCode;
          return thenOn(app(), ran, [code](const DocumentSyncEnableResult& result) {
            return Result(DocumentSyncEnableFlowRan{result, code});
          });
        });
      });
    });
  };
  return thenOn(app(), p.enrollment->selfEnroll(deviceId, model, platform, userUid), [=](SelfEnrollResult enrolled) {
    if (enrolled == SelfEnrollResult::identityMismatch) {
      return QtFuture::makeReadyFuture(Result(DocumentSyncEnableFlowIdentityMismatch{}));
    }
    return thenOn(app(), p.ring->fetchDevice(deviceId, userUid), [=](const std::optional<DeviceEnrollmentRecord>& entry) {
      const bool active = entry && entry->status == QLatin1String("active");
      QFuture<Root> root = active ? rootTrust(p, deviceId, userUid) : genesis(p, deviceId, userUid);
      return thenOn(app(), root, registerDocument);
    });
  });
}

std::shared_ptr<DocumentSyncEnableFlow> documentSyncEnableFlowOver(DocumentSyncEnableFlowInputs in) {
  if (!in.clock) in.clock = std::make_shared<SystemClock>();
  auto devices = std::make_shared<const DeviceKeyStore>(in.keychain);
  auto trusted = std::make_shared<const TrustedDeviceRegistry>(in.keychain, in.sodium);
  auto enrollment = std::make_shared<DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{in.sodium, in.ring, in.escrow, in.lanes, in.keychain, devices, in.clock, nullptr});
  auto escrowService =
      std::make_shared<const AccountEscrowService>(AccountEscrowService::Parts{in.sodium, in.escrow, in.keychain, in.clock});
  auto manifests = std::make_shared<const DocumentManifestService>(
      in.sodium, in.deviceId, in.registry, trusted, std::make_shared<const DocumentManifestFloorStore>(in.keychain));
  auto anchors = std::make_shared<const AnchorKeyStore>(in.keychain);
  DocumentRegistryService::Parts registryParts{in.sodium,
                                               in.database,
                                               in.registry,
                                               in.ring,
                                               manifests,
                                               in.keychain,
                                               anchors,
                                               devices,
                                               std::make_shared<const DocumentBinding>(in.keychain),
                                               std::make_shared<const DocumentLocationStore>(in.keychain),
                                               in.requeue,
                                               in.clock};
  auto registry = std::make_shared<DocumentRegistryService>(std::move(registryParts));
  if (in.observeDisposedSecrets) {
    registry->observeDisposedSecrets(in.observeDisposedSecrets);
    enrollment->observeDisposedAccountKeys(in.observeDisposedSecrets);
  }
  return std::make_shared<DocumentSyncEnableFlow>(DocumentSyncEnableFlow::Parts{
      in.sodium, in.ring, in.escrow, std::move(enrollment), std::move(escrowService), devices,
      std::make_shared<const AccountKeyStore>(in.keychain, in.sodium), std::move(anchors),
      std::make_shared<const CabinetKeyStore>(in.keychain), std::move(trusted), std::move(registry), in.clock});
}

}  // namespace pv
