#include "cloud/keys/services/account_recovery_flow.h"

#include <QCoreApplication>
#include <QDateTime>

#include <limits>
#include <utility>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Result = AccountRecoveryFlowResult;
// An early end of the flow, or none to go on to the document key.
using Early = std::optional<Result>;

QFuture<Early> endWith(Result result) { return QtFuture::makeReadyFuture(Early(std::move(result))); }

// The restored account key the registration steps work with.
struct HeldAccountKey {
  RestoredKey secretKey;
  std::int64_t version = 0;
};

std::uint32_t deliveryVersion(std::int64_t version) {
  if (version < 1 || version > std::numeric_limits<std::uint32_t>::max()) {
    throw ArgumentValueError("accountKeyVersion", "must be between 1 and 4294967295", std::to_string(version));
  }
  return static_cast<std::uint32_t>(version);
}

}  // namespace

AccountRecoveryFlow::AccountRecoveryFlow(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
}

QFuture<AccountRecoveryFlowResult> AccountRecoveryFlow::run(const QString& deviceId, const QString& typedCode,
                                                            const QString& model, const QString& os,
                                                            const QString& userUid) const {
  const Parts p = parts_;
  auto buffers = std::make_shared<RestoredKeyBuffers>(observer_);

  // Steps 4 and 5: this computer in the ring, active, holding the key.
  const auto registerThisComputer = [p, deviceId, model, os, userUid](HeldAccountKey held) -> QFuture<Early> {
    return thenOn(app(), p.enrollment->selfEnroll(deviceId, model, os, userUid), [=](SelfEnrollResult enrolled) {
      if (enrolled == SelfEnrollResult::identityMismatch) return endWith(AccountRecoveryFlowIdentityMismatch{});
      return thenOn(app(), p.ring->fetchDevice(deviceId, userUid),
                    [=](const std::optional<DeviceEnrollmentRecord>& entry) -> QFuture<Early> {
                      if (entry && entry->status == QLatin1String("active")) return QtFuture::makeReadyFuture(Early());
                      const std::uint32_t version = deliveryVersion(held.version);
                      return thenOn(app(), p.deviceKeyStore->ensureKeyPair(p.sodium, userUid), [=](SharedKeyPair box) {
                        return thenOn(
                            app(), p.deviceKeyStore->ensureSignKeyPair(p.sodium, userUid),
                            [=](SharedKeyPair sign) mutable {
                              const QByteArray accountPublicKey = deriveAccountPublicKey(*p.sodium, *held.secretKey);
                              const WrappedAccountPrivkey wrap = wrapAccountPrivkeyToDevice(
                                  *p.sodium, version, *held.secretKey, deviceId, box->publicKey, userUid);
                              const QByteArray boxPublic = box->publicKey;
                              const QByteArray signPublic = sign->publicKey;
                              box.reset();
                              sign.reset();
                              return thenOn(
                                  app(),
                                  signAccountPrivkeyWrapAsThisDevice(version, deviceId, *p.deviceKeyStore, boxPublic,
                                                                     deviceId, signPublic, accountPublicKey,
                                                                     wrap.sealed, p.sodium, userUid),
                                  [=](const QByteArray& signature) {
                                    const AccountPrivkeyActivation activation{
                                        held.version, deviceId, p.clock->now().toMSecsSinceEpoch(),
                                        deviceId,     signature, wrap.sealed};
                                    return thenOn(app(), p.ring->writeAccountPrivkeyAndActivate(activation, userUid),
                                                  [] { return Early(); });
                                  });
                            });
                      });
                    });
    });
  };

  // Steps 2 and 3: the keys from the code, stored with the recovery mark.
  const auto restoreAndStore = [p, typedCode, userUid, buffers, registerThisComputer]() -> QFuture<Early> {
    return thenOn(
        app(), p.escrowService->restoreAccountPrivkeyViaRecoveryCode(typedCode, p.accountKeyStore, userUid, buffers),
        [=](const AccountPrivkeyRecoveryResult& restored) -> QFuture<Early> {
          if (const auto* refused = std::get_if<AccountPrivkeyRecoveryQuarantined>(&restored)) {
            return endWith(AccountRecoveryFlowQuarantined{refused->reason});
          }
          const AccountPrivkeyRecovered keys = std::get<AccountPrivkeyRecovered>(restored);
          const QByteArray publicKey = deriveAccountPublicKey(*p.sodium, *keys.privateKey);
          return thenOn(
              app(), p.accountKeyStore->write(keys.accountKeyVersion, userUid, publicKey, *keys.privateKey),
              [=](bool stored) -> QFuture<Early> {
                if (!stored) {
                  return endWith(AccountRecoveryFlowQuarantined{QString::fromUtf8(recovery_reason::kHoldsOtherKey)});
                }
                QFuture<bool> anchor = QtFuture::makeReadyFuture(true);
                if (keys.anchorKey) anchor = p.anchorKeyStore->write(userUid, *keys.anchorKey, *keys.anchorKeyVersion);
                return thenOn(app(), anchor, [=](bool) {
                  QFuture<bool> cabinet = QtFuture::makeReadyFuture(true);
                  if (keys.cabinetKey) {
                    cabinet = p.cabinetKeyStore->write(userUid, *keys.cabinetKey, *keys.cabinetKeyVersion);
                  }
                  return thenOn(app(), cabinet, [=](bool) {
                    return thenOn(app(), p.accountKeyStore->markObtainedViaRecovery(userUid), [=] {
                      return registerThisComputer(HeldAccountKey{keys.privateKey, keys.accountKeyVersion});
                    });
                  });
                });
              });
        });
  };

  // Step 1: a recovery that already stored its keys resumes without the code.
  QFuture<Early> registered = thenOn(
      app(), p.accountKeyStore->wasObtainedViaRecovery(userUid), [=](bool resuming) -> QFuture<Early> {
        if (!resuming) return restoreAndStore();
        return thenOn(app(), p.accountKeyStore->read(userUid),
                      [=](const SharedAccountKeyRecord& record) -> QFuture<Early> {
                        if (!record) {
                          return endWith(
                              AccountRecoveryFlowQuarantined{QString::fromUtf8(kInconsistentRecoveryState)});
                        }
                        auto key = std::make_shared<SecretBytes>(SecretBytes::copyOf(record->secretKey.view()));
                        buffers->add(key);
                        return registerThisComputer(HeldAccountKey{key, record->accountKeyVersion});
                      });
      });

  // Step 6 on every path, then the document key.
  QFuture<Early> wiped = continueOn(app(), registered, [buffers](const QFuture<Early>& ended) {
    buffers->wipe();
    return ended;
  });
  const AccountRecoveryFlow self = *this;
  return thenOn(app(), wiped, [self, userUid](const Early& early) -> QFuture<Result> {
    if (early) return QtFuture::makeReadyFuture(*early);
    return thenOn(app(), self.restoreDocumentKey(userUid),
                  [](const AccountRecoveryFlowRecovered& recovered) { return Result(recovered); });
  });
}

QFuture<AccountRecoveryFlowRecovered> AccountRecoveryFlow::restoreDocumentKey(const QString& userUid) const {
  using Recovered = AccountRecoveryFlowRecovered;
  const Parts p = parts_;
  QFuture<std::optional<QString>> local = QtFuture::makeReadyFuture(std::optional<QString>());
  if (p.database != nullptr) local = p.database->getSetting(QString(settingKeys::kSyncDocumentUid));
  return thenOn(app(), local, [p, userUid](std::optional<QString> documentUid) -> QFuture<Recovered> {
    if (documentUid && documentUid->isEmpty()) documentUid.reset();
    if (!documentUid) return QtFuture::makeReadyFuture(Recovered{});
    const QString doc = *documentUid;
    auto provisioner = std::make_shared<const SyncDekProvisioner>(userUid, doc, p.sodium, p.keychain, p.deviceKeyStore);
    // Step 10: a key this computer could not check is refused here.
    const auto finish = [provisioner](Recovered recovered) -> QFuture<Recovered> {
      if (!recovered.documentKeyEscrowForged && !recovered.documentKeyEscrowUnanchored) {
        return QtFuture::makeReadyFuture(recovered);
      }
      return thenOn(app(), provisioner->markRefused(), [recovered] { return recovered; });
    };
    const Recovered unanchored{doc, std::nullopt, false, true};
    return thenOn(app(), p.accountKeyStore->read(userUid), [=](const SharedAccountKeyRecord& account) {
      if (!account) return QtFuture::makeReadyFuture(Recovered{doc, std::nullopt, false, false});
      return thenOn(app(), p.anchorKeyStore->read(userUid), [=](const SharedAnchorKeyRecord& anchor) {
        if (!anchor) return finish(unanchored);
        return thenOn(
            app(), p.anchors->fetchAnchorsDescending(RecoveryAnchorTransport::kBeaconLimit, userUid),
            [=](const QList<AnchorBeacon>& beacons) -> QFuture<Recovered> {
              std::optional<std::int64_t> dekVersion;
              for (const AnchorBeacon& beacon : beacons) {
                if (!verifyAnchorBeaconMac(*p.sodium, beacon, anchor->key)) continue;
                for (const AnchorBeaconFloorEntry& entry : beacon.floorSeed.entries) {
                  if (entry.documentUid == doc) dekVersion = entry.dekVersion;
                }
                break;
              }
              if (!dekVersion) return finish(unanchored);
              return thenOn(
                  app(),
                  p.escrowService->restoreDekFromAccount(account->publicKey, account->secretKey, *dekVersion, doc,
                                                         anchor->key, anchor->version, userUid),
                  [=](const SharedAccountDekRestore& restored) -> QFuture<Recovered> {
                    if (!restored) return finish(Recovered{doc, std::nullopt, false, false});
                    if (const auto* dek = std::get_if<AccountDekUnwrapped>(restored.get())) {
                      return thenOn(app(), provisioner->adoptDek(dek->dek, dek->dekVersion), [restored, doc] {
                        return Recovered{doc, doc, false, false};
                      });
                    }
                    if (std::holds_alternative<AccountDekAnchorForged>(*restored)) {
                      return finish(Recovered{doc, std::nullopt, true, false});
                    }
                    if (std::holds_alternative<AccountDekUnanchored>(*restored)) return finish(unanchored);
                    return finish(Recovered{doc, std::nullopt, false, false});
                  });
            });
      });
    });
  });
}

std::shared_ptr<AccountRecoveryFlow> accountRecoveryFlowOver(
    std::shared_ptr<const AccountEscrowTransport> escrow, std::shared_ptr<const RecoveryAnchorTransport> anchors,
    AppDatabase* database, std::shared_ptr<const DocumentDekLaneTransport> lanes,
    std::shared_ptr<const EnrollmentRingTransport> ring, std::shared_ptr<const Sodium> sodium,
    std::shared_ptr<const SecureKeyValueStore> keychain, std::shared_ptr<Clock> clock) {
  if (!clock) clock = std::make_shared<SystemClock>();
  auto devices = std::make_shared<const DeviceKeyStore>(keychain);
  auto escrowService = std::make_shared<const AccountEscrowService>(
      AccountEscrowService::Parts{sodium, escrow, keychain, clock});
  auto enrollment = std::make_shared<const DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{sodium, ring, escrow, std::move(lanes), keychain, devices, clock, nullptr});
  return std::make_shared<AccountRecoveryFlow>(AccountRecoveryFlow::Parts{
      sodium, database, std::move(escrowService), std::move(enrollment), ring, std::move(anchors), keychain, devices,
      std::make_shared<const AccountKeyStore>(keychain, sodium), std::make_shared<const AnchorKeyStore>(keychain),
      std::make_shared<const CabinetKeyStore>(keychain), clock});
}

}  // namespace pv
