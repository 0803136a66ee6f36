// The approving side of the device ring: approval of a pending device, DEK
// lane grants to trusted devices and renaming.
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <limits>
#include <utility>

#include "cloud/keys/codec/device_dek.h"
#include "cloud/keys/codec/key_deliveries.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/pairing_resume_store.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/words/word_code.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Result = DeviceApprovalResult;
// A refusal, or none to go on.
using Step = QFuture<std::optional<Result>>;

const QString kPending = QStringLiteral("pending");

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture<T>(std::move(value));
}

Step goOn() { return ready(std::optional<Result>()); }
Step refuse(Result result) { return ready(std::optional<Result>(result)); }

// `next` runs only when `step` refused nothing.
template <class Next>
Step unless(Step step, Next next) {
  return thenOn(app(), std::move(step), [next = std::move(next)](std::optional<Result> refusal) mutable -> Step {
    if (refusal) return refuse(*refusal);
    return next();
  });
}

bool wordsMatch(const Sodium& sodium, const QByteArray& box, const QByteArray& sign, const QString& typedWords) {
  QString expected;
  try {
    expected = enrollmentKeysFingerprint(sodium, box, sign);
  } catch (const ArgumentError&) {
    return false;
  }
  return wordCodesMatch(expected, typedWords);
}

std::uint32_t accountKeyVersionOf(std::int64_t version) {
  if (version < 1 || version > std::numeric_limits<std::uint32_t>::max()) {
    throw ArgumentValueError("accountKeyVersion", "must be between 1 and 2^32 - 1", std::to_string(version));
  }
  return static_cast<std::uint32_t>(version);
}

// The signing key pair of this device, created on first use; the caller
// lets it go as soon as it has signed.
QFuture<SharedKeyPair> signKeys(const std::shared_ptr<const DeviceKeyStore>& devices,
                                const std::shared_ptr<const Sodium>& sodium, const QString& userUid) {
  return devices->ensureSignKeyPair(sodium, userUid);
}

// What the second half has found so far.
struct Approval {
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const DeviceKeyStore> devices;
  std::int64_t accountKeyVersion = 0;
  std::uint32_t version32 = 0;
  std::shared_ptr<const SecretBytes> accountPrivateKey;
  QString thisDeviceId;
  PinnedApprovalTarget target;
  QString userUid;
  QByteArray accountPublicKey;
  QByteArray signPublicKey;  // this device's
  std::int64_t createdAt = 0;
  ApprovalKeys keys;
};
using SharedApproval = std::shared_ptr<Approval>;

// The account private key: a new delivery, or this device's own already
// there; any other delivery is keysChanged.
Step accountDelivery(const SharedApproval& run, const std::shared_ptr<const AccountEscrowTransport>& escrow) {
  return thenOn(
      app(), escrow->fetchWrappedAccountPrivkeyAtVersion(run->accountKeyVersion, run->target.deviceId, run->userUid),
      [run](const std::optional<WrappedAccountPrivkeyWire>& stored) -> Step {
        const PinnedApprovalTarget& target = run->target;
        if (stored) {
          const AccountPrivkeyProvenance provenance{run->userUid,         target.deviceId,     run->thisDeviceId,
                                                    run->version32,       run->accountPublicKey, target.boxPublicKey,
                                                    target.signPublicKey, stored->sealed};
          const bool ours = stored->accountKeyVersion == run->accountKeyVersion &&
                            stored->approverDeviceId == run->thisDeviceId &&
                            verifyAccountPrivkeyProvenance(*run->sodium, provenance, stored->provenanceSig,
                                                           run->signPublicKey);
          return ours ? goOn() : refuse(Result::keysChanged);
        }
        const WrappedAccountPrivkey wrapped =
            wrapAccountPrivkeyToDevice(*run->sodium, run->version32, *run->accountPrivateKey, target.deviceId,
                                       target.boxPublicKey, run->userUid);
        return thenOn(app(),
                      signAccountPrivkeyWrapAsThisDevice(run->version32, run->thisDeviceId, *run->devices,
                                                         target.boxPublicKey, target.deviceId, target.signPublicKey,
                                                         run->accountPublicKey, wrapped.sealed, run->sodium,
                                                         run->userUid),
                      [run, sealed = wrapped.sealed](const QByteArray& signature) -> std::optional<Result> {
                        run->keys.account = ApprovalWrapDocument{run->accountKeyVersion, sealed, signature};
                        return std::nullopt;
                      });
      });
}

// How one of the two symmetric keys (anchor, cabinet) is read, fetched,
// sealed, signed and checked.
template <class Record>
struct KeyKind {
  std::function<QFuture<std::shared_ptr<const Record>>()> read;
  std::function<QFuture<std::optional<WrappedKeyWire>>(std::int64_t version)> fetch;
  std::function<QByteArray(const SecretBytes& key)> seal;
  std::function<QByteArray(const SecretBytes& signSecretKey, std::int64_t version, const QByteArray& sealed)> sign;
  std::function<bool(const WrappedKeyWire& stored)> verify;
  QString absentLine;
  std::optional<ApprovalKeyDocument> ApprovalKeys::*slot = nullptr;
};

template <class Record>
Step keyDelivery(const SharedApproval& run, KeyKind<Record> kind) {
  return thenOn(app(), kind.read(), [run, kind](std::shared_ptr<const Record> record) -> Step {
    if (!record) {
      qInfo().noquote() << kind.absentLine;
      return goOn();
    }
    // The key goes with the first step that no longer needs it.
    auto held = std::make_shared<std::shared_ptr<const Record>>(std::move(record));
    const std::int64_t version = (*held)->version;
    Step step = thenOn(app(), kind.fetch(version),
                       [run, kind, held, version](const std::optional<WrappedKeyWire>& stored) -> Step {
                         if (stored) {
                           held->reset();
                           const bool ours = stored->keyVersion == version &&
                                             stored->approverDeviceId == run->thisDeviceId && kind.verify(*stored);
                           return ours ? goOn() : refuse(Result::keysChanged);
                         }
                         const QByteArray sealed = kind.seal((*held)->key);
                         held->reset();
                         return thenOn(app(), signKeys(run->devices, run->sodium, run->userUid),
                                       [run, kind, version, sealed](SharedKeyPair pair) -> std::optional<Result> {
                                         const SharedKeyPair signing = std::move(pair);
                                         const QByteArray signature = kind.sign(signing->secretKey, version, sealed);
                                         run->keys.*kind.slot = ApprovalKeyDocument{version, sealed, signature};
                                         return std::nullopt;
                                       });
                       });
    return continueOn(app(), step, [held](const QFuture<std::optional<Result>>& done) -> std::optional<Result> {
      held->reset();
      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
      if (done.isCanceled() || done.resultCount() == 0) throw Error("device approval: a key delivery was cancelled");
      return done.result();
    });
  });
}

}  // namespace

QFuture<bool> DeviceEnrollmentService::isHeldKeyServed(std::int64_t accountKeyVersion,
                                                       const QByteArray& accountPublicKey,
                                                       const QString& userUid) const {
  return thenOn(app(), escrow_->fetchEscrowPublicKeyAtVersion(accountKeyVersion, userUid),
                [accountKeyVersion, accountPublicKey](const std::optional<AccountEscrowPublicKeyWire>& served) {
                  return served && served->accountKeyVersion == accountKeyVersion &&
                         (!served->idVersion || *served->idVersion == accountKeyVersion) &&
                         served->escrowPublicKey == accountPublicKey;
                });
}

QFuture<DeviceApprovalResult> DeviceEnrollmentService::approve(std::int64_t accountKeyVersion,
                                                               std::shared_ptr<SecretBytes> accountPrivateKey,
                                                               const QString& thisDeviceId,
                                                               const QString& targetDeviceId,
                                                               const QString& typedWords,
                                                               const QString& userUid) const {
  const DeviceEnrollmentService self = *this;
  QFuture<Result> run;
  try {
    if (!accountPrivateKey || accountPrivateKey->size() != 32) {
      throw ArgumentValueError("accountPrivateKey", "must be exactly 32 bytes",
                               std::to_string(accountPrivateKey ? accountPrivateKey->size() : 0) + " bytes");
    }
    accountKeyVersionOf(accountKeyVersion);
    if (targetDeviceId == thisDeviceId) {
      run = ready(Result::cannotApproveSelf);
    } else {
      const std::shared_ptr<const SecretBytes> key = accountPrivateKey;
      run = thenOn(app(), ring_->fetchDevice(targetDeviceId, userUid),
                   [self, key, accountKeyVersion, thisDeviceId, typedWords,
                    userUid](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<Result> {
                     if (!record) return ready(Result::deviceNotFound);
                     if (record->status != kPending) return ready(Result::notPending);
                     if (!wordsMatch(*self.sodium_, record->boxPublicKey, record->signPublicKey, typedWords)) {
                       return ready(Result::codeMismatch);
                     }
                     // Private copies: nothing shares the record's buffers.
                     const PinnedApprovalTarget pinned{
                         QByteArray(record->boxPublicKey.constData(), record->boxPublicKey.size()), record->deviceId,
                         QByteArray(record->signPublicKey.constData(), record->signPublicKey.size())};
                     return self.approveLocked(accountKeyVersion, key, thisDeviceId, pinned, userUid);
                   });
    }
  } catch (...) {
    run = QtFuture::makeExceptionalFuture<Result>(std::current_exception());
  }
  return continueOn(app(), run, [accountPrivateKey](const QFuture<Result>& done) -> Result {
    if (accountPrivateKey) accountPrivateKey->wipe();
    if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
    if (done.isCanceled() || done.resultCount() == 0) throw Error("device approval: cancelled");
    return done.result();
  });
}

QFuture<DeviceApprovalResult> DeviceEnrollmentService::approveLocked(
    std::int64_t accountKeyVersion, std::shared_ptr<const SecretBytes> accountPrivateKey,
    const QString& thisDeviceId, const PinnedApprovalTarget& target, const QString& userUid) const {
  if (target.deviceId == thisDeviceId) return ready(Result::cannotApproveSelf);
  auto run = std::make_shared<Approval>();
  run->sodium = sodium_;
  run->devices = devices_;
  run->accountKeyVersion = accountKeyVersion;
  run->version32 = accountKeyVersionOf(accountKeyVersion);
  run->accountPrivateKey = std::move(accountPrivateKey);
  run->thisDeviceId = thisDeviceId;
  run->target = target;
  run->userUid = userUid;
  const DeviceEnrollmentService self = *this;

  // A device is never its own approver, even under another id; its keys
  // are read, not made.
  Step own = thenOn(app(), devices_->read(sodium_, userUid), [self, run](const SharedKeyPair& box) {
    const bool sameBox = box && box->publicKey == run->target.boxPublicKey;
    return thenOn(app(), self.devices_->readSignKeyPair(self.sodium_, run->userUid),
                  [run, sameBox](const SharedKeyPair& sign) -> std::optional<Result> {
                    if (sameBox || (sign && sign->publicKey == run->target.signPublicKey)) {
                      return Result::cannotApproveSelf;
                    }
                    return std::nullopt;
                  });
  });

  Step checked = unless(std::move(own), [self, run] {
    return thenOn(app(), self.registry_->isTombstoned(run->userUid, run->target.signPublicKey),
                  [self, run](bool tombstoned) -> Step {
                    if (tombstoned) return refuse(Result::refusedTombstoned);
                    // The ring document again: its keys must still be the ones the words matched.
                    Step again = continueOn(
                        app(), self.ring_->fetchDevice(run->target.deviceId, run->userUid),
                        [run](const QFuture<std::optional<DeviceEnrollmentRecord>>& done) -> std::optional<Result> {
                          if (const std::exception_ptr failure = failureOf(done)) {
                            try {
                              std::rethrow_exception(failure);
                            } catch (const CloudDocumentShapeError&) {
                              return Result::keysChanged;
                            }
                          }
                          if (done.isCanceled() || done.resultCount() == 0) {
                            throw Error("device approval: the ring read was cancelled");
                          }
                          const std::optional<DeviceEnrollmentRecord> record = done.result();
                          if (!record) return Result::deviceNotFound;
                          if (record->status != kPending) return Result::notPending;
                          if (record->boxPublicKey != run->target.boxPublicKey ||
                              record->signPublicKey != run->target.signPublicKey) {
                            return Result::keysChanged;
                          }
                          return std::nullopt;
                        });
                    return unless(std::move(again), [self, run] {
                      run->accountPublicKey = accountPublicKeyOf(*run->sodium, run->accountPrivateKey->view());
                      return thenOn(app(),
                                    self.isHeldKeyServed(run->accountKeyVersion, run->accountPublicKey, run->userUid),
                                    [](bool served) -> std::optional<Result> {
                                      if (!served) return Result::heldKeyNotServed;
                                      return std::nullopt;
                                    });
                    });
                  });
  });

  Step prepared = unless(std::move(checked), [self, run] {
    return thenOn(app(), self.pairing_->write(run->userUid, run->target.deviceId, {}), [self, run] {
      return thenOn(app(), signKeys(self.devices_, self.sodium_, run->userUid),
                    [self, run](SharedKeyPair pair) -> std::optional<Result> {
                      run->signPublicKey = pair->publicKey;
                      pair.reset();
                      run->createdAt = self.clock_->now().toMSecsSinceEpoch();
                      return std::nullopt;
                    });
    });
  });

  Step delivered = unless(std::move(prepared), [self, run] {
    return unless(accountDelivery(run, self.escrow_), [self, run] {
      const std::shared_ptr<const Sodium> sodium = self.sodium_;
      const QString uid = run->userUid;
      const QString targetId = run->target.deviceId;
      const QByteArray box = run->target.boxPublicKey;
      const QByteArray approverKey = run->signPublicKey;
      KeyKind<AnchorKeyRecord> anchor{
          [anchors = self.anchors_, uid] { return anchors->read(uid); },
          [ring = self.ring_, targetId, uid](std::int64_t v) {
            return ring->fetchWrappedAnchorKeyAtVersion(targetId, v, uid);
          },
          [sodium, box](const SecretBytes& key) { return sealAnchorKeyToDevice(*sodium, box, key); },
          [sodium, uid](const SecretBytes& secret, std::int64_t v, const QByteArray& sealed) {
            return signAnchorKeyProvenance(*sodium, uid, secret, v, sealed).signature;
          },
          [sodium, uid, approverKey](const WrappedKeyWire& stored) {
            return verifyAnchorKeyProvenance(*sodium, uid, AnchorKeyProvenanceAttestation{stored.provenanceSignature},
                                             stored.keyVersion, stored.sealed, approverKey);
          },
          QStringLiteral("DeviceEnrollmentService.approveLocked: no local K_anchor held — skipping anchor-key "
                         "delivery to ") +
              targetId + QStringLiteral(" (pre-C1 approver, or this account has none escrowed yet). Non-fatal."),
          &ApprovalKeys::anchor};
      KeyKind<CabinetKeyRecord> cabinet{
          [cabinets = self.cabinets_, uid] { return cabinets->read(uid); },
          [ring = self.ring_, targetId, uid](std::int64_t v) {
            return ring->fetchWrappedCabinetKeyAtVersion(targetId, v, uid);
          },
          [sodium, box](const SecretBytes& key) { return sealCabinetKeyToDevice(*sodium, key, box); },
          [sodium, uid](const SecretBytes& secret, std::int64_t v, const QByteArray& sealed) {
            return signCabinetKeyProvenance(*sodium, uid, secret, v, sealed).signature;
          },
          [sodium, uid, approverKey](const WrappedKeyWire& stored) {
            return verifyCabinetKeyProvenance(*sodium, uid,
                                              CabinetKeyProvenanceAttestation{stored.provenanceSignature},
                                              stored.keyVersion, stored.sealed, approverKey);
          },
          QStringLiteral("DeviceEnrollmentService.approveLocked: no local cabinet key held — skipping cabinet-key "
                         "delivery to ") +
              targetId + QStringLiteral(" (pre-Q-728 approver, or this account has none escrowed yet). Non-fatal."),
          &ApprovalKeys::cabinet};
      return unless(keyDelivery(run, std::move(anchor)), [run, cabinet = std::move(cabinet)]() mutable {
        return keyDelivery(run, std::move(cabinet));
      });
    });
  });

  Step written = unless(std::move(delivered), [self, run] {
    ApprovalKeys& keys = run->keys;
    if (!keys.account && !keys.anchor && !keys.cabinet) return goOn();
    keys.approverDeviceId = run->thisDeviceId;
    keys.createdAt = run->createdAt;
    keys.receivingDeviceId = run->target.deviceId;
    return thenOn(app(), self.ring_->writeApprovalKeys(keys, run->userUid), [] { return std::optional<Result>(); });
  });

  Step trusted = unless(std::move(written), [self, run] {
    return thenOn(app(),
                  self.registry_->trust(run->userUid, run->target.deviceId, run->target.signPublicKey,
                                        TrustOrigin::approvedByMe, run->target.boxPublicKey),
                  [](TrustResult result) -> std::optional<Result> {
                    if (result == TrustResult::refusedTombstoned) return Result::refusedTombstoned;
                    return std::nullopt;
                  });
  });

  return thenOn(app(), std::move(trusted), [self, run](std::optional<Result> refusal) -> QFuture<Result> {
    if (refusal) return ready(*refusal);
    return thenOn(app(), self.ring_->activateDevice(run->accountKeyVersion, run->target.deviceId, run->userUid),
                  [self, run] {
                    return thenOn(app(), self.pairing_->clear(run->userUid, run->target.deviceId),
                                  [] { return Result::success; });
                  });
  });
}

QFuture<DekLaneGrantResult> DeviceEnrollmentService::grantDocumentDekLane(
    const QString& thisDeviceId, std::int64_t dekVersion, std::shared_ptr<const SyncDekProvisioner> provisioner,
    const QString& documentUid, const QString& targetDeviceId, const QString& userUid) const {
  using Grant = DekLaneGrantResult;
  if (!provisioner) {
    return QtFuture::makeExceptionalFuture<Grant>(
        std::make_exception_ptr(ArgumentError("provisioner", "must be given")));
  }
  const DeviceEnrollmentService self = *this;
  return thenOn(app(), provisioner->dekForVersion(dekVersion), [=](SharedDek held) -> QFuture<Grant> {
    if (!held) return ready(Grant::notHolder);
    // The DEK goes with the step that seals it, or with the refusal.
    auto dek = std::make_shared<SharedDek>(std::move(held));
    QFuture<Grant> granted = thenOn(
        app(), self.ring_->fetchDevice(targetDeviceId, userUid),
        [=](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<Grant> {
          if (!record) return ready(Grant::targetNotFound);
          if (record->status != kPending && record->status != QLatin1String("active")) {
            return ready(Grant::targetNotEligible);
          }
          const QByteArray box = record->boxPublicKey;
          return thenOn(
              app(), self.registry_->isTrusted(userUid, targetDeviceId, record->signPublicKey),
              [=](bool trusted) -> QFuture<Grant> {
                if (!trusted) return ready(Grant::targetNotOobVerified);
                return thenOn(app(), self.registry_->checkBoxKey(userUid, targetDeviceId, box),
                              [=](BoxKeyCheck check) -> QFuture<Grant> {
                                if (check == BoxKeyCheck::mismatch) return ready(Grant::targetKeyChanged);
                                if (check == BoxKeyCheck::notRecorded) return ready(Grant::targetNotOobVerified);
                                const WrappedDek wrapped = wrapDekForEnrollment(*self.sodium_, **dek, dekVersion,
                                                                                targetDeviceId, box, documentUid,
                                                                                userUid);
                                dek->reset();
                                return thenOn(
                                    app(), signKeys(self.devices_, self.sodium_, userUid),
                                    [=](SharedKeyPair pair) {
                                      const SharedKeyPair signing = std::move(pair);
                                      const DekProvenanceAttestation attestation =
                                          signDekProvenance(*self.sodium_, thisDeviceId, signing->secretKey,
                                                            dekVersion, documentUid, targetDeviceId, userUid, wrapped);
                                      const DocumentDekLane lane{thisDeviceId,
                                                                 self.clock_->now().toMSecsSinceEpoch(),
                                                                 dekVersion,
                                                                 documentUid,
                                                                 attestation.signature,
                                                                 wrapped.sealed,
                                                                 targetDeviceId,
                                                                 wrapped.version};
                                      return thenOn(app(), self.lanes_->writeDekLane(lane, userUid),
                                                    [] { return Grant::success; });
                                    });
                              });
              });
        });
    return continueOn(app(), granted, [dek](const QFuture<Grant>& done) -> Grant {
      dek->reset();
      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
      if (done.isCanceled() || done.resultCount() == 0) throw Error("DEK lane grant: cancelled");
      return done.result();
    });
  });
}

namespace {

QFuture<bool> firstLaneFrom(std::shared_ptr<const DocumentDekLaneTransport> lanes,
                            std::shared_ptr<const std::vector<QString>> approvers, std::size_t index,
                            std::int64_t dekVersion, QString documentUid, QString targetDeviceId, QString userUid) {
  if (index >= approvers->size()) return ready(false);
  return thenOn(app(), lanes->fetchDekLane((*approvers)[index], dekVersion, documentUid, targetDeviceId, userUid),
                [=](const std::optional<DocumentDekLaneWire>& lane) -> QFuture<bool> {
                  if (lane) return ready(true);
                  return firstLaneFrom(lanes, approvers, index + 1, dekVersion, documentUid, targetDeviceId, userUid);
                });
}

}  // namespace

QFuture<bool> DeviceEnrollmentService::targetHoldsKnownLane(std::int64_t dekVersion, const QString& documentUid,
                                                            const QString& targetDeviceId,
                                                            const QString& userUid) const {
  const std::shared_ptr<const DocumentDekLaneTransport> lanes = lanes_;
  return thenOn(app(), registry_->_readAll(userUid), [=](const std::map<QString, QByteArray>& trusted) {
    auto approvers = std::make_shared<std::vector<QString>>();
    for (const auto& entry : trusted) approvers->push_back(entry.first);
    return firstLaneFrom(lanes, std::move(approvers), 0, dekVersion, documentUid, targetDeviceId, userUid);
  });
}

QFuture<void> DeviceEnrollmentService::renameDevice(const QString& deviceId, const QString& typedName,
                                                    const QString& userUid) const {
  const std::optional<QString> name = ringDeviceNameFromInput(typedName);
  if (!name) {
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
        ArgumentValueError("name", "nothing left to save", typedName.toStdString())));
  }
  return ring_->renameDevice(deviceId, *name, userUid);
}

}  // namespace pv
