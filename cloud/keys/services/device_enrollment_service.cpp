#include "cloud/keys/services/device_enrollment_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <limits>
#include <utility>

#include "cloud/keys/codec/device_dek.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/services/pairing_resume_store.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/words/word_code.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

const QString kActive = QStringLiteral("active");

// This device's id and public keys; the secret keys are let go at once.
struct OwnKeys {
  QString deviceId;
  QByteArray box;
  QByteArray sign;
};

QFuture<OwnKeys> ownKeys(std::shared_ptr<const DeviceKeyStore> devices, std::shared_ptr<const Sodium> sodium,
                         const QString& userUid) {
  return thenOn(app(), devices->ensureKeyPair(sodium, userUid), [devices, sodium, userUid](const SharedKeyPair& box) {
    OwnKeys keys{QString(), box->publicKey, QByteArray()};
    return thenOn(app(), devices->ensureSignKeyPair(sodium, userUid),
                  [devices, userUid, keys](const SharedKeyPair& sign) mutable {
                    keys.sign = sign->publicKey;
                    return thenOn(app(), devices->ensureDeviceId(userUid), [keys](const QString& id) mutable {
                      keys.deviceId = id;
                      return keys;
                    });
                  });
  });
}

// A key of the wrong length matches nothing.
bool fingerprintMatches(const Sodium& sodium, const DeviceEnrollmentRecord& record, const QString& typedWords) {
  QString expected;
  try {
    expected = enrollmentKeysFingerprint(sodium, record.boxPublicKey, record.signPublicKey);
  } catch (const ArgumentError&) {
    return false;
  }
  return wordCodesMatch(expected, typedWords);
}

// A device is never its own approver or peer, even under another id.
bool passesCandidateChecks(const QString& deviceId, const QByteArray& box, const QByteArray& sign,
                           const OwnKeys& own) {
  if (box.size() != 32 || sign.size() != 32) return false;
  if (deviceId == own.deviceId) return false;
  for (const QByteArray& mine : {own.box, own.sign}) {
    if (box == mine || sign == mine) return false;
  }
  return true;
}

std::optional<std::uint32_t> accountKeyVersionOf(std::int64_t version) {
  if (version < 1 || version > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(version);
}

}  // namespace

std::optional<QString> usableDeviceModelName(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const char* placeholder : {"unknown model", "unknown device"}) {
    if (trimmed.compare(QLatin1String(placeholder), Qt::CaseInsensitive) == 0) return std::nullopt;
  }
  return trimmed;
}

DeviceEnrollmentService::DeviceEnrollmentService(Parts parts)
    : sodium_(std::move(parts.sodium)),
      ring_(std::move(parts.ring)),
      escrow_(std::move(parts.escrow)),
      lanes_(std::move(parts.lanes)),
      devices_(parts.deviceKeyStore ? std::move(parts.deviceKeyStore)
                                    : std::make_shared<const DeviceKeyStore>(parts.keychain)),
      registry_(std::make_shared<const TrustedDeviceRegistry>(parts.keychain, sodium_)),
      anchors_(std::make_shared<const AnchorKeyStore>(parts.keychain)),
      cabinets_(std::make_shared<const CabinetKeyStore>(parts.keychain)),
      pairing_(parts.pairing ? std::move(parts.pairing) : std::make_shared<const PairingResumeStore>()),
      clock_(parts.clock ? std::move(parts.clock) : std::make_shared<SystemClock>()),
      disposed_(std::make_shared<std::function<void(QByteArrayView)>>()) {
  if (!sodium_ || !ring_ || !escrow_ || !lanes_ || !parts.keychain) {
    throw ArgumentError("DeviceEnrollmentService", "needs libsodium, its three transports and the keychain store");
  }
}

void DeviceEnrollmentService::observeDisposedAccountKeys(std::function<void(QByteArrayView)> observer) {
  *disposed_ = std::move(observer);
}

QFuture<SelfEnrollResult> DeviceEnrollmentService::selfEnroll(const QString& deviceId, const QString& model,
                                                              const QString& os, const QString& userUid) const {
  const std::shared_ptr<const EnrollmentRingTransport> ring = ring_;
  const std::shared_ptr<Clock> clock = clock_;
  return thenOn(app(), ownKeys(devices_, sodium_, userUid), [=](const OwnKeys& own) {
    return thenOn(app(), ring->fetchDevice(deviceId, userUid),
                  [=](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<SelfEnrollResult> {
                    if (!record) {
                      const PendingDevice pending{deviceId, clock->now().toMSecsSinceEpoch(), model, os, own.box,
                                                  own.sign};
                      return thenOn(app(), ring->createPendingDevice(pending, userUid),
                                    [] { return SelfEnrollResult::registered; });
                    }
                    if (record->boxPublicKey != own.box || record->signPublicKey != own.sign) {
                      return QtFuture::makeReadyFuture(SelfEnrollResult::identityMismatch);
                    }
                    if (!record->appKind && record->status != QLatin1String("revoked")) {
                      whenFinished(ring->backfillAppKind(deviceId, userUid), [ring](const QFuture<void>& done) {
                        if (const std::exception_ptr failure = failureOf(done)) {
                          qWarning().noquote() << QStringLiteral("DeviceEnrollmentService: appKind backfill skipped: ") +
                                                      errorText(failure);
                        }
                      });
                    }
                    return QtFuture::makeReadyFuture(SelfEnrollResult::alreadyEnrolled);
                  });
  });
}

QFuture<QString> DeviceEnrollmentService::myFingerprint(const QString& userUid) const {
  const std::shared_ptr<const Sodium> sodium = sodium_;
  return thenOn(app(), ownKeys(devices_, sodium_, userUid),
                [sodium](const OwnKeys& own) { return enrollmentKeysFingerprint(*sodium, own.box, own.sign); });
}

QString DeviceEnrollmentService::accountEscrowFingerprint(const QByteArray& escrowPublicKey,
                                                          std::int64_t keyVersion) const {
  return escrowKeyFingerprint(*sodium_, escrowPublicKey, keyVersion);
}

QFuture<std::vector<DeviceEnrollmentRecord>> DeviceEnrollmentService::pendingDevices(const QString& thisDeviceId,
                                                                                     const QString& userUid) const {
  return thenOn(app(), ring_->listDevices(userUid), [thisDeviceId](const std::vector<DeviceEnrollmentRecord>& all) {
    std::vector<DeviceEnrollmentRecord> pending;
    for (const DeviceEnrollmentRecord& record : all) {
      if (record.status == QLatin1String("pending") && record.deviceId != thisDeviceId) pending.push_back(record);
    }
    return pending;
  });
}

QFuture<bool> DeviceEnrollmentService::acceptable(const DeviceEnrollmentRecord& record, const QString& typedWords,
                                                  const QString& userUid) const {
  if (record.status != kActive || !fingerprintMatches(*sodium_, record, typedWords)) {
    return QtFuture::makeReadyFuture(false);
  }
  return thenOn(app(), ownKeys(devices_, sodium_, userUid), [record](const OwnKeys& own) {
    return passesCandidateChecks(record.deviceId, record.boxPublicKey, record.signPublicKey, own);
  });
}

QFuture<std::optional<QByteArray>> DeviceEnrollmentService::adoptApproverSignKeyIfCodeMatches(
    const QString& deviceId, const QString& typedWords, const QString& userUid) const {
  using Answer = std::optional<QByteArray>;
  const DeviceEnrollmentService self = *this;
  return thenOn(app(), ring_->fetchDevice(deviceId, userUid),
                [self, typedWords, userUid](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<Answer> {
                  if (!record) return QtFuture::makeReadyFuture(Answer());
                  return thenOn(app(), self.acceptable(*record, typedWords, userUid),
                                [self, record, userUid](bool accepted) -> QFuture<Answer> {
                                  if (!accepted) return QtFuture::makeReadyFuture(Answer());
                                  return thenOn(app(),
                                                self.registry_->trust(userUid, record->deviceId, record->signPublicKey,
                                                                      TrustOrigin::peerVerified, record->boxPublicKey),
                                                [sign = record->signPublicKey](TrustResult result) {
                                                  return result == TrustResult::trusted ? Answer(sign) : Answer();
                                                });
                                });
                });
}

QFuture<std::optional<ApproverCandidate>> DeviceEnrollmentService::holdApproverCandidate(
    const QString& approverDeviceId, const QString& typedWords, const QString& userUid) const {
  using Answer = std::optional<ApproverCandidate>;
  const DeviceEnrollmentService self = *this;
  return thenOn(
      app(), ring_->fetchDevice(approverDeviceId, userUid),
      [self, typedWords, userUid](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<Answer> {
        if (!record || record->status != kActive || !fingerprintMatches(*self.sodium_, *record, typedWords)) {
          return QtFuture::makeReadyFuture(Answer());
        }
        return thenOn(app(), ownKeys(self.devices_, self.sodium_, userUid),
                      [self, record, userUid](const OwnKeys& own) -> QFuture<Answer> {
                        if (!passesCandidateChecks(record->deviceId, record->boxPublicKey, record->signPublicKey,
                                                   own)) {
                          return QtFuture::makeReadyFuture(Answer());
                        }
                        return thenOn(app(), self.registry_->isTombstoned(userUid, record->signPublicKey),
                                      [record, userUid, own](bool tombstoned) {
                                        if (tombstoned) return Answer();
                                        // Private copies: nothing shares the record's buffers.
                                        return Answer(ApproverCandidate{
                                            userUid, own.deviceId, record->deviceId,
                                            QByteArray(record->signPublicKey.constData(), record->signPublicKey.size()),
                                            QByteArray(record->boxPublicKey.constData(), record->boxPublicKey.size())});
                                      });
                      });
      });
}

QFuture<std::optional<AccountEscrowPublicKeyWire>> DeviceEnrollmentService::adoptEscrowPublicKeyIfCodeMatches(
    const QString& typedWords, const QString& userUid) const {
  using Answer = std::optional<AccountEscrowPublicKeyWire>;
  const std::shared_ptr<const Sodium> sodium = sodium_;
  return thenOn(app(), escrow_->fetchEscrowPublicKeyAtVersion(1, userUid),
                [sodium, typedWords](const Answer& record) -> Answer {
                  if (!record || record->accountKeyVersion != 1) return std::nullopt;
                  QString expected;
                  try {
                    expected = escrowKeyFingerprint(*sodium, record->escrowPublicKey, 1);
                  } catch (const ArgumentError&) {
                    return std::nullopt;
                  }
                  if (!wordCodesMatch(expected, typedWords)) return std::nullopt;
                  return record;
                });
}

QFuture<std::optional<SharedAccountPrivkeyDelivery>> DeviceEnrollmentService::openDelivery(
    AccountPrivkeyDeliveryMode mode, const AccountEscrowPublicKeyWire& escrowKey, const QString& thisDeviceId,
    const QString& userUid, const std::optional<ApproverCandidate>& candidate) const {
  using Answer = std::optional<SharedAccountPrivkeyDelivery>;
  const auto quarantined = [] {
    return Answer(std::make_shared<AccountPrivkeyDeliveryResult>(AccountPrivkeyDeliveryQuarantined{}));
  };
  const std::int64_t wanted = escrowKey.accountKeyVersion;
  const QByteArray accountPublicKey = escrowKey.escrowPublicKey;
  const std::shared_ptr<const Sodium> sodium = sodium_;
  const std::shared_ptr<const DeviceKeyStore> devices = devices_;
  return thenOn(
      app(), escrow_->fetchWrappedAccountPrivkeyAtVersion(wanted, thisDeviceId, userUid),
      [=](const std::optional<WrappedAccountPrivkeyWire>& wrap) -> QFuture<Answer> {
        if (!wrap) return QtFuture::makeReadyFuture(Answer());
        const std::optional<std::uint32_t> version = accountKeyVersionOf(wanted);
        if (!version || wrap->accountKeyVersion != wanted) return QtFuture::makeReadyFuture(quarantined());
        return thenOn(app(), devices->ensureKeyPair(sodium, userUid), [=](SharedKeyPair box) {
          return thenOn(app(), devices->ensureSignKeyPair(sodium, userUid), [=](SharedKeyPair sign) mutable {
            const QByteArray signPublicKey = sign->publicKey;
            sign.reset();
            std::optional<QString> approverId;
            std::optional<QByteArray> approverKey;
            if (candidate) {
              approverId = candidate->approverDeviceId;
              approverKey = candidate->approverSignPublicKey;
            }
            auto result = std::make_shared<AccountPrivkeyDeliveryResult>(openAccountPrivkeyDelivery(
                *sodium, accountPublicKey, *version, approverId, approverKey, mode,
                AccountPrivkeyRecipient{*box, thisDeviceId, signPublicKey}, userUid,
                FetchedAccountPrivkeyWrap{wrap->approverDeviceId, wrap->provenanceSig, wrap->sealed}));
            box.reset();
            return Answer(std::move(result));
          });
        });
      });
}

QFuture<std::optional<CandidateClaimResult>> DeviceEnrollmentService::claimFromCandidate(
    const AccountEscrowPublicKeyWire& escrowKey, const ApproverCandidate& candidate) const {
  using Answer = std::optional<CandidateClaimResult>;
  const std::shared_ptr<const TrustedDeviceRegistry> registry = registry_;
  const std::shared_ptr<std::function<void(QByteArrayView)>> observer = disposed_;
  const auto dispose = [observer](HandedSecretKey& key) {
    key->wipe();
    if (*observer) (*observer)(key->view());
    key.reset();
  };
  return thenOn(
      app(),
      openDelivery(AccountPrivkeyDeliveryMode::enrollment, escrowKey, candidate.deviceId, candidate.userUid,
                   candidate),
      [registry, candidate, dispose](const std::optional<SharedAccountPrivkeyDelivery>& opened) -> QFuture<Answer> {
        if (!opened) return QtFuture::makeReadyFuture(Answer());
        AccountPrivkeyDeliveryResult& result = **opened;
        if (const auto* mismatch = std::get_if<AccountPrivkeyApproverMismatch>(&result)) {
          return QtFuture::makeReadyFuture(Answer(CandidateApproverMismatch{mismatch->approverDeviceId}));
        }
        auto* delivered = std::get_if<AccountPrivkeyDelivered>(&result);
        if (delivered == nullptr) return QtFuture::makeReadyFuture(Answer(CandidateClaimQuarantined{}));
        auto key = std::make_shared<HandedSecretKey>(std::make_shared<SecretBytes>(std::move(delivered->privateKey)));
        const std::uint32_t version = delivered->accountKeyVersion;
        QFuture<TrustResult> trusted =
            registry->trust(candidate.userUid, candidate.approverDeviceId, candidate.approverSignPublicKey,
                            TrustOrigin::approverOfMe, candidate.approverBoxPublicKey);
        return continueOn(app(), trusted, [key, version, dispose](const QFuture<TrustResult>& done) -> Answer {
          if (const std::exception_ptr failure = failureOf(done)) {
            dispose(*key);
            std::rethrow_exception(failure);
          }
          if (done.isCanceled() || done.resultCount() == 0 || done.result() != TrustResult::trusted) {
            dispose(*key);
            return CandidateClaimQuarantined{};
          }
          return CandidatePromoted{std::move(*key), version};
        });
      });
}

QFuture<std::optional<SharedAccountPrivkeyDelivery>> DeviceEnrollmentService::reclaimMintedAccountPrivkey(
    const QString& thisDeviceId, const AccountEscrowPublicKeyWire& escrowKey, const QString& userUid) const {
  return openDelivery(AccountPrivkeyDeliveryMode::reclaim, escrowKey, thisDeviceId, userUid, std::nullopt);
}

QFuture<std::optional<AnchorKeyClaimResult>> DeviceEnrollmentService::claimAnchorKey(const QString& thisDeviceId,
                                                                                     const QString& userUid) const {
  using Answer = std::optional<AnchorKeyClaimResult>;
  const std::shared_ptr<const Sodium> sodium = sodium_;
  const std::shared_ptr<const DeviceKeyStore> devices = devices_;
  const std::shared_ptr<const TrustedDeviceRegistry> registry = registry_;
  return thenOn(
      app(), ring_->fetchWrappedAnchorKeyAtVersion(thisDeviceId, 1, userUid),
      [=](const std::optional<WrappedAnchorKeyWire>& wrap) -> QFuture<Answer> {
        if (!wrap) return QtFuture::makeReadyFuture(Answer());
        if (wrap->keyVersion != 1) return QtFuture::makeReadyFuture(Answer(AnchorKeyClaimQuarantined{}));
        return thenOn(app(), registry->approversOfMe(userUid),
                      [=](const std::map<QString, QByteArray>& approvers) -> QFuture<Answer> {
                        const auto approver = approvers.find(wrap->approverDeviceId);
                        if (approver == approvers.end()) return QtFuture::makeReadyFuture(Answer());
                        const QByteArray approverKey = approver->second;
                        return thenOn(app(), devices->ensureKeyPair(sodium, userUid), [=](SharedKeyPair box) {
                          AnchorKeyDeliveryResult opened = openAnchorKeyDelivery(
                              *sodium, userUid, AnchorKeyProvenanceAttestation{wrap->provenanceSignature},
                              box->publicKey, box->secretKey, 1, wrap->sealed, approverKey);
                          box.reset();
                          if (auto* delivered = std::get_if<AnchorKeyDelivered>(&opened)) {
                            return Answer(AnchorKeyClaimed{
                                std::make_shared<SecretBytes>(std::move(delivered->anchorKey)), 1});
                          }
                          return Answer(AnchorKeyClaimQuarantined{});
                        });
                      });
      });
}

QFuture<HandedSecretKey> DeviceEnrollmentService::claimApprovedDek(const QString& approverDeviceId,
                                                                   std::int64_t dekVersion,
                                                                   const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const QByteArray& approverSignPublicKey,
                                                                   const QString& userUid) const {
  const std::shared_ptr<const Sodium> sodium = sodium_;
  const std::shared_ptr<const DeviceKeyStore> devices = devices_;
  return thenOn(
      app(), lanes_->fetchDekLane(approverDeviceId, dekVersion, documentUid, thisDeviceId, userUid),
      [=](const std::optional<DocumentDekLaneWire>& lane) -> QFuture<HandedSecretKey> {
        if (!lane) return QtFuture::makeReadyFuture(HandedSecretKey());
        return thenOn(app(), devices->ensureKeyPair(sodium, userUid), [=](SharedKeyPair box) -> HandedSecretKey {
          const WrappedDek wrapped{lane->v, box->publicKey, lane->sealedDek};
          const DekProvenanceAttestation attestation{lane->approverDeviceId, lane->provenanceSig};
          HandedSecretKey dek;
          if (verifyDekProvenance(*sodium, attestation, dekVersion, documentUid, thisDeviceId, approverSignPublicKey,
                                  userUid, wrapped)) {
            std::optional<SecretBytes> opened = unwrapDekForEnrollment(*sodium, box->secretKey, dekVersion,
                                                                       thisDeviceId, documentUid, userUid, wrapped);
            if (opened) dek = std::make_shared<SecretBytes>(std::move(*opened));
          }
          box.reset();
          return dek;
        });
      });
}

QFuture<HandedSecretKey> DeviceEnrollmentService::claimAndAdoptDek(
    const QString& approverDeviceId, std::int64_t dekVersion, const QString& thisDeviceId,
    std::shared_ptr<const SyncDekProvisioner> provisioner, const QString& documentUid,
    const QByteArray& approverSignPublicKey, const QString& userUid) const {
  return thenOn(app(),
                claimApprovedDek(approverDeviceId, dekVersion, thisDeviceId, documentUid, approverSignPublicKey,
                                 userUid),
                [provisioner, dekVersion](const HandedSecretKey& dek) -> QFuture<HandedSecretKey> {
                  if (!dek) return QtFuture::makeReadyFuture(HandedSecretKey());
                  return thenOn(app(), provisioner->adoptDek(*dek, dekVersion), [dek] { return dek; });
                });
}

QFuture<QByteArray> signAccountPrivkeyWrapAsThisDevice(std::uint32_t accountKeyVersion,
                                                       const QString& approverDeviceId,
                                                       const DeviceKeyStore& deviceKeyStore,
                                                       const QByteArray& targetBoxPublicKey,
                                                       const QString& targetDeviceId,
                                                       const QByteArray& targetSignPublicKey,
                                                       const QByteArray& accountPublicKey, const QByteArray& sealed,
                                                       std::shared_ptr<const Sodium> sodium, const QString& userUid) {
  const AccountPrivkeyProvenance provenance{userUid,          targetDeviceId,     approverDeviceId,
                                            accountKeyVersion, accountPublicKey,   targetBoxPublicKey,
                                            targetSignPublicKey, sealed};
  return thenOn(app(), deviceKeyStore.ensureSignKeyPair(sodium, userUid),
                [sodium, provenance](SharedKeyPair sign) {
                  // The pair goes with this call, signed or failed.
                  const SharedKeyPair held = std::move(sign);
                  return signAccountPrivkeyProvenance(*sodium, provenance, held->secretKey);
                });
}

QByteArray accountPublicKeyOf(const Sodium& sodium, QByteArrayView accountSecretKey) {
  const SecretBytes copy = SecretBytes::copyOf(accountSecretKey);
  return deriveAccountPublicKey(sodium, copy);
}

}  // namespace pv
