#include "cloud/blobs/capture_partition_genesis.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <typeinfo>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using Result = CapturePartitionStartResult;
using Parts = CloudCapturePartitionGenesisService::Parts;
using SharedSpk = std::shared_ptr<const SecretBytes>;

QObject* app() { return QCoreApplication::instance(); }

QFuture<Result> ready(Result result) { return QtFuture::makeReadyFuture(std::move(result)); }

QFuture<Result> precondition(CapturePartitionPrecondition failed) {
  return ready(CapturePartitionPreconditionFailed{failed});
}

CapturePartitionDiagnosis diagnosis(CapturePartitionDiagnosisReason reason,
                                    std::optional<QString> detail = std::nullopt) {
  return CapturePartitionDiagnosis{reason, std::move(detail), false};
}

std::shared_ptr<const SecretBytes> newSpk(const Sodium& sodium) {
  auto spk = std::make_shared<SecretBytes>(Sodium::kKeyBytes);
  sodium.randomBytes(spk->span());
  return spk;
}

[[noreturn]] void noAccountKey(const QString& deviceId, const QString& userUid) {
  throw StateError(("CapturePartitionGenesisService: device " + deviceId +
                    " is active but holds no account privkey (" + userUid + ")")
                       .toStdString());
}

[[noreturn]] void noAnchorKey(const QString& deviceId, const QString& userUid) {
  throw StateError(
      ("CapturePartitionGenesisService: device " + deviceId + " is active but holds no K_anchor (" + userUid + ")")
          .toStdString());
}

// Runs `step` on each item in turn.
template <class T, class Step>
QFuture<void> eachInTurn(std::shared_ptr<const std::vector<T>> items, std::size_t at, Step step) {
  if (at >= items->size()) return QtFuture::makeReadyFuture();
  return thenOn(app(), step((*items)[at]), [items, at, step]() { return eachInTurn(items, at + 1, step); });
}

// One adoption of a partition record.
struct Adoption : std::enable_shared_from_this<Adoption> {
  std::shared_ptr<const Parts> parts;
  QString deviceId;
  QString documentUid;
  QString userUid;
  QString partitionId;

  std::optional<std::int64_t> localHead;
  std::map<std::int64_t, SpkEscrowWire> escrows;  // ascending, no gap
  std::vector<std::int64_t> held;
  std::vector<std::int64_t> missing;
  std::vector<std::int64_t> queued;
  std::map<std::int64_t, CapturePartitionDiagnosis> diagnoses;
  bool forgedSeen = false;
  // Opened here, with whether the anchor MAC vouched for it.
  std::map<std::int64_t, std::pair<SharedSpk, bool>> opened;

  [[nodiscard]] const KeychainCapturePartitionKeyStore& keys() const { return *parts->partitionKeys; }
  [[nodiscard]] std::int64_t cloudHead() const { return escrows.empty() ? 0 : escrows.rbegin()->first; }

  void forged(std::int64_t version, const QString& signer) {
    diagnoses[version] = diagnosis(CapturePartitionDiagnosisReason::forged, signer);
    forgedSeen = true;
  }

  QFuture<Result> run() {
    auto self = shared_from_this();
    QFuture<void> abandoned =
        thenOn(app(), keys().readAttemptingPartitionId(userUid, documentUid),
               [self](const std::optional<QString>& attempting) -> QFuture<void> {
                 if (!attempting) return QtFuture::makeReadyFuture();
                 return self->keys().clearAttemptingPartitionId(self->userUid, self->documentUid);
               });
    QFuture<void> scanned = thenOn(app(), abandoned, [self]() {
      return thenOn(app(), self->keys().readHeadVersion(self->userUid, self->documentUid, self->partitionId),
                    [self](const std::optional<std::int64_t>& head) {
                      self->localHead = head;
                      return self->fetchFrom(1);
                    });
    });
    return thenOn(app(), scanned, [self]() -> QFuture<Result> {
      if (self->localHead && *self->localHead > self->cloudHead()) {
        return ready(diagnosis(CapturePartitionDiagnosisReason::serverRollback));
      }
      if (self->escrows.empty()) return ready(diagnosis(CapturePartitionDiagnosisReason::escrowMissing));
      return self->afterScan();
    });
  }

  // Versions from `version` up to the first that does not exist.
  QFuture<void> fetchFrom(std::int64_t version) {
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->fetchSpkEscrow(documentUid, partitionId, userUid, version),
                  [self, version](const std::optional<SpkEscrowWire>& escrow) -> QFuture<void> {
                    if (!escrow) return QtFuture::makeReadyFuture();
                    self->escrows.emplace(version, *escrow);
                    return self->fetchFrom(version + 1);
                  });
  }

  QFuture<Result> afterScan() {
    auto self = shared_from_this();
    auto versions = std::make_shared<std::vector<std::int64_t>>();
    for (const auto& [version, escrow] : escrows) versions->push_back(version);
    QFuture<void> split = eachInTurn<std::int64_t>(versions, 0, [self](std::int64_t version) {
      return thenOn(app(), self->keys().readVersion(self->userUid, self->documentUid, self->partitionId, version),
                    [self, version](const SharedSpk& spk) -> QFuture<void> {
                      if (!spk) {
                        self->missing.push_back(version);
                        return QtFuture::makeReadyFuture();
                      }
                      self->held.push_back(version);
                      return self->checkHeld(version);
                    });
    });
    QFuture<void> anchored = thenOn(app(), split, [self]() { return self->anchorQueued(); });
    QFuture<void> openedAll = thenOn(app(), anchored, [self]() { return self->openMissing(); });
    QFuture<void> stored = thenOn(app(), openedAll, [self]() { return self->storeOpened(); });
    return thenOn(app(), stored, [self]() { return self->decide(); });
  }

  QFuture<void> checkHeld(std::int64_t version) {
    const SpkEscrowWire& escrow = escrows.at(version);
    if (!escrow.anchorMac) return QtFuture::makeReadyFuture();
    auto self = shared_from_this();
    return thenOn(
        app(), keys().readVersionAnchorMac(userUid, documentUid, partitionId, version),
        [self, version](const std::optional<QByteArray>& stored) -> QFuture<void> {
          const SpkEscrowWire& record = self->escrows.at(version);
          if (!stored) {
            self->queued.push_back(version);
            return QtFuture::makeReadyFuture();
          }
          if (*stored != *record.anchorMac) {
            self->forged(version, record.signerDeviceId);
            return QtFuture::makeReadyFuture();
          }
          if (!record.grantees) return QtFuture::makeReadyFuture();
          return thenOn(app(),
                        self->keys().readVersionGrantees(self->userUid, self->documentUid, self->partitionId, version),
                        [self, version](const std::optional<QList<SpkEscrowGrantee>>& list) {
                          if (!list) self->queued.push_back(version);
                        });
        });
  }

  QFuture<void> anchorQueued() {
    if (queued.empty()) return QtFuture::makeReadyFuture();
    auto self = shared_from_this();
    return thenOn(app(), parts->anchorKeys->read(userUid), [self](const SharedAnchorKeyRecord& anchor) -> QFuture<void> {
      if (!anchor) return QtFuture::makeReadyFuture();
      auto versions = std::make_shared<const std::vector<std::int64_t>>(self->queued);
      return eachInTurn<std::int64_t>(versions, 0, [self, anchor](std::int64_t version) -> QFuture<void> {
        const SpkEscrowWire& escrow = self->escrows.at(version);
        if (!CloudCapturePartitionGenesisService::anchorMacVerifies(*self->parts->sodium, *anchor, self->documentUid,
                                                                    self->partitionId, self->userUid, version,
                                                                    escrow)) {
          return QtFuture::makeReadyFuture();
        }
        QFuture<void> mac = self->keys().recordVersionAnchorMac(self->userUid, self->documentUid, self->partitionId,
                                                               version, *escrow.anchorMac);
        if (!escrow.grantees) return mac;
        const QList<SpkEscrowGrantee> list = *escrow.grantees;
        return thenOn(app(), mac, [self, version, list]() {
          return self->keys().recordVersionGrantees(self->userUid, self->documentUid, self->partitionId, version,
                                                    list);
        });
      });
    });
  }

  QFuture<void> openMissing() {
    if (missing.empty()) return QtFuture::makeReadyFuture();
    auto self = shared_from_this();
    return thenOn(app(), parts->accountKeys->read(userUid), [self](const SharedAccountKeyRecord& account) {
      if (!account) noAccountKey(self->deviceId, self->userUid);
      return thenOn(app(), self->parts->anchorKeys->read(self->userUid), [self, account](const SharedAnchorKeyRecord& anchor) {
        return thenOn(app(), self->parts->trusted->_readAll(self->userUid),
                      [self, account, anchor](const std::map<QString, QByteArray>& signers) {
                        const KeyPair pair{account->publicKey, SecretBytes::copyOf(account->secretKey.view())};
                        for (const std::int64_t version : self->missing) self->open(version, pair, anchor, signers);
                      });
      });
    });
  }

  void open(std::int64_t version, const KeyPair& account, const SharedAnchorKeyRecord& anchor,
            const std::map<QString, QByteArray>& signers) {
    const SpkEscrowWire& escrow = escrows.at(version);
    const auto trusted = signers.find(escrow.signerDeviceId);
    SpkEscrowOpenResult result = openSpkEscrow(
        *parts->sodium, account, SpkEscrowProvenanceAttestation{escrow.signerDeviceId, escrow.provenanceSig},
        SpkAccountEscrow{userUid, documentUid, partitionId, version, escrow.sealed}, documentUid, partitionId,
        version, userUid, trusted == signers.end() ? std::nullopt : std::optional<QByteArray>(trusted->second));
    const bool macCanDecide = escrow.anchorMac && escrow.anchorKeyVersion && anchor != nullptr &&
                              anchor->version == *escrow.anchorKeyVersion;
    const auto macVerifies = [&] {
      return CloudCapturePartitionGenesisService::anchorMacVerifies(*parts->sodium, *anchor, documentUid, partitionId,
                                                                    userUid, version, escrow);
    };
    if (auto* openedKey = std::get_if<SpkEscrowOpened>(&result)) {
      auto spk = std::make_shared<const SecretBytes>(std::move(openedKey->spk));
      if (escrow.grantees && macCanDecide) {
        if (macVerifies()) {
          this->opened[version] = {spk, true};
        } else {
          forged(version, escrow.signerDeviceId);
        }
      } else {
        this->opened[version] = {spk, false};
      }
    } else if (auto* unanchored = std::get_if<SpkEscrowUnanchored>(&result)) {
      if (macCanDecide) {
        if (macVerifies()) {
          this->opened[version] = {std::make_shared<const SecretBytes>(std::move(unanchored->spk)), true};
        } else {
          forged(version, unanchored->signerDeviceId);
        }
      } else {
        diagnoses[version] = diagnosis(CapturePartitionDiagnosisReason::unanchored, unanchored->signerDeviceId);
      }
    } else if (std::holds_alternative<SpkEscrowForged>(result)) {
      forged(version, escrow.signerDeviceId);
    } else {
      diagnoses[version] = diagnosis(CapturePartitionDiagnosisReason::quarantined, escrow.signerDeviceId);
    }
  }

  QFuture<void> storeOpened() {
    auto self = shared_from_this();
    auto versions = std::make_shared<std::vector<std::int64_t>>();
    for (const auto& [version, spk] : opened) versions->push_back(version);
    return eachInTurn<std::int64_t>(versions, 0, [self](std::int64_t version) {
      const QString signer = self->escrows.at(version).signerDeviceId;
      return thenOn(app(), self->parts->ring->fetchDevice(signer, self->userUid),
                    [self, version, signer](const std::optional<DeviceEnrollmentRecord>& record) -> QFuture<void> {
                      if (record && record->status == QLatin1String("revoked")) {
                        self->diagnoses[version] = diagnosis(CapturePartitionDiagnosisReason::signerNotActive, signer);
                        return self->parts->trusted->revoke(self->userUid, signer);
                      }
                      if (!record || record->status != QLatin1String("active")) {
                        self->diagnoses[version] = diagnosis(CapturePartitionDiagnosisReason::signerNotActive, signer);
                        return QtFuture::makeReadyFuture();
                      }
                      const SpkEscrowWire& escrow = self->escrows.at(version);
                      const auto& [spk, anchored] = self->opened.at(version);
                      return self->keys().writeVersion(
                          self->userUid, self->documentUid, self->partitionId, *spk, version,
                          anchored ? escrow.anchorMac : std::nullopt,
                          anchored ? escrow.grantees : std::nullopt);
                    });
    });
  }

  QFuture<Result> decide() {
    auto self = shared_from_this();
    const std::int64_t head = cloudHead();
    opened.clear();
    return thenOn(app(), keys().readVersion(userUid, documentUid, partitionId, head),
                  [self, head](const SharedSpk& spk) -> QFuture<Result> {
                    if (!spk) {
                      const auto found = self->diagnoses.find(head);
                      CapturePartitionDiagnosis said = found != self->diagnoses.end()
                                                           ? found->second
                                                           : diagnosis(CapturePartitionDiagnosisReason::escrowMissing);
                      said.forgedVersionSeen = self->forgedSeen;
                      return ready(said);
                    }
                    QFuture<void> raised =
                        self->keys().recordHead(self->userUid, self->documentUid, self->partitionId, head);
                    QFuture<SharedCapturePartitionKeyRecord> read = thenOn(app(), raised, [self]() {
                      return self->keys().read(self->userUid, self->documentUid, self->partitionId);
                    });
                    return thenOn(app(), read, [self](const SharedCapturePartitionKeyRecord& record) {
                      const std::int64_t version = record ? record->version : self->cloudHead();
                      return thenOn(app(),
                                    self->keys().recordKnownPartitionId(self->userUid, self->documentUid,
                                                                        self->partitionId),
                                    [self, version]() {
                                      return Result(CapturePartitionAdopted{version, self->partitionId});
                                    });
                    });
                  });
  }
};

QFuture<Result> adopt(std::shared_ptr<const Parts> parts, const QString& deviceId, const QString& documentUid,
                      const CapturePartitionRecord& record, const QString& userUid) {
  auto adoption = std::make_shared<Adoption>();
  adoption->parts = std::move(parts);
  adoption->deviceId = deviceId;
  adoption->documentUid = documentUid;
  adoption->userUid = userUid;
  adoption->partitionId = record.partitionId;
  return adoption->run();
}

// One mint attempt: the candidate's key is stored locally before the
// genesis batch goes out.
struct Mint : std::enable_shared_from_this<Mint> {
  std::shared_ptr<const Parts> parts;
  QString deviceId;
  QString documentUid;
  QString userUid;
  QString partitionId;
  SharedSpk spk;
  QByteArray signPublicKey;

  [[nodiscard]] const KeychainCapturePartitionKeyStore& keys() const { return *parts->partitionKeys; }

  // Version 1, head 1 and the minted mark, in this order.
  QFuture<void> storeCandidateKey() {
    auto self = shared_from_this();
    QFuture<void> written = keys().writeVersion(userUid, documentUid, partitionId, *spk, 1);
    QFuture<void> headed = thenOn(app(), written, [self]() {
      return self->keys().recordHead(self->userUid, self->documentUid, self->partitionId, 1);
    });
    return thenOn(app(), headed, [self]() {
      return self->keys().markMintedByThisDevice(self->userUid, self->documentUid, self->partitionId);
    });
  }

  QFuture<Result> run() {
    auto self = shared_from_this();
    return thenOn(app(), keys().readAttemptingPartitionId(userUid, documentUid),
                  [self](const std::optional<QString>& attempting) -> QFuture<Result> {
                    if (!attempting) {
                      self->partitionId = newUid();
                      self->spk = newSpk(*self->parts->sodium);
                      QFuture<void> stored = self->storeCandidateKey();
                      QFuture<void> noted = thenOn(app(), stored, [self]() {
                        return self->keys().setAttemptingPartitionId(self->userUid, self->documentUid,
                                                                      self->partitionId);
                      });
                      return thenOn(app(), noted, [self]() { return self->seal(); });
                    }
                    self->partitionId = *attempting;
                    return self->resume();
                  });
  }

  QFuture<Result> resume() {
    auto self = shared_from_this();
    return thenOn(app(), keys().read(userUid, documentUid, partitionId),
                  [self](const SharedCapturePartitionKeyRecord& record) -> QFuture<Result> {
                    if (record && record->version != 1) {
                      throw StateError(("CapturePartitionGenesisService: attempting partition " + self->partitionId +
                                        " already holds spkVersion " + QString::number(record->version) +
                                        ", not 1 — a mint candidate must never be rotated past v1 while its own "
                                        "genesis batch is still unresolved")
                                           .toStdString());
                    }
                    if (record) {
                      self->spk = std::shared_ptr<const SecretBytes>(record, &record->key);
                      return self->seal();
                    }
                    self->spk = newSpk(*self->parts->sodium);
                    return thenOn(app(), self->storeCandidateKey(), [self]() { return self->seal(); });
                  });
  }

  QFuture<Result> seal() {
    auto self = shared_from_this();
    return thenOn(app(), parts->accountKeys->read(userUid), [self](const SharedAccountKeyRecord& account) {
      if (!account) noAccountKey(self->deviceId, self->userUid);
      const QByteArray accountPublicKey = account->publicKey;
      return thenOn(
          app(), self->parts->deviceKeys->ensureSignKeyPair(self->parts->sodium, self->userUid),
          [self, accountPublicKey](const SharedKeyPair& sign) {
            return thenOn(app(), self->parts->anchorKeys->read(self->userUid),
                          [self, accountPublicKey, sign](const SharedAnchorKeyRecord& anchor) {
                            if (!anchor) noAnchorKey(self->deviceId, self->userUid);
                            return self->write(accountPublicKey, *sign, *anchor);
                          });
          });
    });
  }

  QFuture<Result> write(const QByteArray& accountPublicKey, const KeyPair& sign, const AnchorKeyRecord& anchor) {
    const Sodium& sodium = *parts->sodium;
    const SpkAccountEscrow escrow =
        wrapSpkToAccount(sodium, documentUid, accountPublicKey, partitionId, *spk, 1, userUid);
    const SpkEscrowProvenanceAttestation signature =
        signSpkEscrowProvenance(sodium, escrow, deviceId, sign.secretKey);
    const QByteArray mac = mintSpkEscrowAnchorMacV3(sodium, anchor.version, documentUid, {}, anchor.key,
                                                    partitionId, escrow.sealed, 1, userUid);
    signPublicKey = sign.publicKey;
    const std::int64_t now = parts->clock->now().toMSecsSinceEpoch();
    const SpkEscrowWire wire{1,   partitionId, escrow.sealed, now, deviceId, signature.signature, mac, anchor.version,
                             QList<SpkEscrowGrantee>{}};
    auto self = shared_from_this();
    QFuture<void> stored =
        keys().writeVersion(userUid, documentUid, partitionId, *spk, 1, mac, QList<SpkEscrowGrantee>{});
    QFuture<CapturePartitionGenesisBatchResult> batch = thenOn(app(), stored, [self, wire, now]() {
      return self->parts->transport->writeGenesisBatch(now, self->documentUid, wire, self->partitionId,
                                                       self->userUid);
    });
    return thenOn(app(), batch, [self](CapturePartitionGenesisBatchResult result) {
      self->spk.reset();
      return result == CapturePartitionGenesisBatchResult::won ? self->won() : self->lost();
    });
  }

  QFuture<void> trustSelf() {
    return settledOn(app(), thenOn(app(), parts->trusted->trust(userUid, deviceId, signPublicKey, TrustOrigin::self),
                                   [](TrustResult) {}));
  }

  QFuture<Result> won() {
    auto self = shared_from_this();
    QFuture<void> cleared = thenOn(app(), trustSelf(), [self]() {
      return self->keys().clearAttemptingPartitionId(self->userUid, self->documentUid);
    });
    QFuture<void> known = thenOn(app(), cleared, [self]() {
      return self->keys().recordKnownPartitionId(self->userUid, self->documentUid, self->partitionId);
    });
    return thenOn(app(), known, [self]() { return Result(CapturePartitionMinted{self->partitionId, 1}); });
  }

  QFuture<Result> lost() {
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->fetchCapturePartition(documentUid, userUid),
                  [self](const std::optional<CapturePartitionRecord>& record) -> QFuture<Result> {
                    if (record && record->partitionId == self->partitionId) {
                      return thenOn(app(), self->trustSelf(), [self, record]() {
                        return adopt(self->parts, self->deviceId, self->documentUid, *record, self->userUid);
                      });
                    }
                    QFuture<void> dropped =
                        self->keys().clear(self->userUid, self->documentUid, self->partitionId);
                    QFuture<void> cleared = thenOn(app(), dropped, [self]() {
                      return self->keys().clearAttemptingPartitionId(self->userUid, self->documentUid);
                    });
                    return thenOn(app(), cleared, [self, record]() -> QFuture<Result> {
                      if (!record) return ready(CapturePartitionGenesisIncomplete{});
                      return adopt(self->parts, self->deviceId, self->documentUid, *record, self->userUid);
                    });
                  });
  }
};

using Outcome = CaptureRotationOutcome;
using Marker = PendingCaptureRotation;
using Phase = PendingCaptureRotationPhase;

CaptureRotationWriteResult outcome(Outcome what, std::optional<std::int64_t> version = std::nullopt) {
  return CaptureRotationWriteResult{what, version, std::nullopt, nullptr};
}

QFuture<CaptureRotationWriteResult> readyRotation(CaptureRotationWriteResult result) {
  return QtFuture::makeReadyFuture(std::move(result));
}

QFuture<void> after(std::chrono::milliseconds delay) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(delay, app(), [promise] { promise->finish(); });
  return promise->future();
}

// Up to three attempts of a marker write or clear after the cloud committed.
QFuture<void> markerWithRetry(std::function<QFuture<void>()> write, int attempt = 1) {
  return continueOn(app(), write(), [write, attempt](const QFuture<void>& ended) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return QtFuture::makeReadyFuture();
    if (attempt >= 3) return QtFuture::makeExceptionalFuture<void>(failure);
    QString type = QStringLiteral("unknown");
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      type = QString::fromLatin1(typeid(error).name());
    } catch (...) {
    }
    qDebug().noquote() << QStringLiteral(
                              "CapturePartitionGenesisService: a local pending-rotation marker write failed on attempt "
                              "%1 after the grant server already committed — retrying (%2)")
                              .arg(attempt)
                              .arg(type);
    return thenOn(app(), after(std::chrono::milliseconds(50 * attempt)),
                  [write, attempt]() { return markerWithRetry(write, attempt + 1); });
  });
}

// A ready future of one list (not of its items).
QFuture<QList<SpkEscrowGrantee>> readyList(const QList<SpkEscrowGrantee>& list) {
  QPromise<QList<SpkEscrowGrantee>> promise;
  promise.start();
  promise.addResult(list);
  promise.finish();
  return promise.future();
}

struct HeadGrantees {
  std::optional<QList<SpkEscrowGrantee>> verified;
  CaptureRotationWriteResult refused;
};

// One escrow-first rotation.
struct Rotation : std::enable_shared_from_this<Rotation> {
  std::shared_ptr<const Parts> parts;
  CaptureRotationRequest request;
  int restarts = 0;

  [[nodiscard]] const KeychainCapturePartitionKeyStore& keys() const { return *parts->partitionKeys; }
  [[nodiscard]] const QString& user() const { return request.userUid; }
  [[nodiscard]] const QString& doc() const { return request.documentUid; }
  [[nodiscard]] const QString& pid() const { return request.partitionId; }

  QFuture<void> writeMarker(const Marker& marker) { return keys().writePendingRevokeRotation(user(), doc(), pid(), marker); }
  QFuture<void> clearMarker() { return keys().clearPendingRevokeRotation(user(), doc(), pid()); }

  QFuture<CaptureRotationWriteResult> run() {
    auto self = shared_from_this();
    return thenOn(app(), parts->ring->fetchDevice(request.deviceId, user()),
                  [self](const std::optional<DeviceEnrollmentRecord>& device) -> QFuture<CaptureRotationWriteResult> {
                    if (!device || device->status != QLatin1String("active")) {
                      return readyRotation(outcome(Outcome::notActive));
                    }
                    return thenOn(app(), self->keys().readPendingRevokeRotation(self->user(), self->doc(), self->pid()),
                                  [self](const std::optional<Marker>& marker) { return self->resumeOrStart(marker); });
                  });
  }

  QFuture<CaptureRotationWriteResult> resumeOrStart(const std::optional<Marker>& marker) {
    auto self = shared_from_this();
    if (!marker || !marker->phase) return fresh();
    if (marker->reason != request.reason) return readyRotation(outcome(Outcome::busyOtherRotationInFlight));
    if (request.matchesCurrentAttempt && marker->reissueRequest && !request.matchesCurrentAttempt(*marker->reissueRequest)) {
      CaptureRotationWriteResult busy = outcome(Outcome::busyDifferentTarget);
      busy.pendingReissueRequest = marker->reissueRequest;
      return readyRotation(busy);
    }
    if (*marker->phase == Phase::keyed && !marker->grantees) {
      return thenOn(app(), clearMarker(), [self]() { return self->fresh(); });
    }
    if (*marker->phase == Phase::keyed) {
      if (!marker->spk || !marker->spkVersion || !marker->sealed || !marker->provenanceSig) {
        return thenOn(app(), clearMarker(), [self]() { return self->fresh(); });
      }
      return escrowWrite(*marker, 0);
    }
    if (!marker->spk || !marker->spkVersion) {
      throw StateError("CapturePartitionGenesisService: a pending rotation past its escrow holds no key");
    }
    return thenOn(app(), storeLocally(*marker), [self, marker]() { return self->finish(*marker); });
  }

  QFuture<void> storeLocally(const Marker& marker) {
    auto self = shared_from_this();
    const std::int64_t version = *marker.spkVersion;
    QFuture<void> written = keys().writeVersion(user(), doc(), pid(), *marker.spk, version, marker.anchorMac, marker.grantees);
    return thenOn(app(), written, [self, version]() { return self->keys().recordHead(self->user(), self->doc(), self->pid(), version); });
  }

  // The last existing version from the local head on.
  QFuture<std::int64_t> probe(std::int64_t from) {
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->fetchSpkEscrow(doc(), pid(), user(), from + 1),
                  [self, from](const std::optional<SpkEscrowWire>& escrow) -> QFuture<std::int64_t> {
                    if (!escrow) return QtFuture::makeReadyFuture(from);
                    return self->probe(from + 1);
                  });
  }

  QFuture<HeadGrantees> headGrantees(std::int64_t head) {
    if (head < 1) return QtFuture::makeReadyFuture(HeadGrantees{QList<SpkEscrowGrantee>{}, {}});
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->fetchSpkEscrow(doc(), pid(), user(), head),
                  [self, head](const std::optional<SpkEscrowWire>& escrow) -> QFuture<HeadGrantees> {
                    if (!escrow) return QtFuture::makeReadyFuture(HeadGrantees{std::nullopt, outcome(Outcome::headListUnverifiable)});
                    if (!escrow->grantees && self->request.reason != PendingCaptureRotationReason::ownerPrune) {
                      return QtFuture::makeReadyFuture(HeadGrantees{std::nullopt, outcome(Outcome::headListMissing)});
                    }
                    return thenOn(app(), self->parts->anchorKeys->read(self->user()), [self, head, escrow](const SharedAnchorKeyRecord& anchor) {
                      if (!escrow->anchorMac || !escrow->anchorKeyVersion || !anchor || anchor->version != *escrow->anchorKeyVersion) {
                        return QtFuture::makeReadyFuture(HeadGrantees{std::nullopt, outcome(Outcome::headListUnverifiable)});
                      }
                      const bool verifies = CloudCapturePartitionGenesisService::anchorMacVerifies(
                          *self->parts->sodium, *anchor, self->doc(), self->pid(), self->user(), head, *escrow);
                      return thenOn(app(), self->keys().readVersionAnchorMac(self->user(), self->doc(), self->pid(), head),
                                    [escrow, verifies](const std::optional<QByteArray>& stored) {
                                      if (verifies && (!stored || *stored == *escrow->anchorMac)) {
                                        return HeadGrantees{escrow->grantees.value_or(QList<SpkEscrowGrantee>{}), {}};
                                      }
                                      CaptureRotationWriteResult refused = outcome(Outcome::diagnosed);
                                      refused.diagnosis = CapturePartitionDiagnosis{CapturePartitionDiagnosisReason::forged,
                                                                                    escrow->signerDeviceId, true};
                                      return HeadGrantees{std::nullopt, refused};
                                    });
                    });
                  });
  }

  QFuture<CaptureRotationWriteResult> fresh() {
    auto self = shared_from_this();
    QFuture<std::int64_t> head = thenOn(app(), keys().readHeadVersion(user(), doc(), pid()),
                                        [self](const std::optional<std::int64_t>& local) { return self->probe(local.value_or(0)); });
    return thenOn(app(), head, [self](std::int64_t cloudHead) {
      return thenOn(app(), self->headGrantees(cloudHead), [self, cloudHead](const HeadGrantees& checked) -> QFuture<CaptureRotationWriteResult> {
        if (!checked.verified) return readyRotation(checked.refused);
        QFuture<QList<SpkEscrowGrantee>> planned =
            self->request.planGrantees ? self->request.planGrantees(*checked.verified) : readyList(*checked.verified);
        return thenOn(app(), planned, [self, cloudHead](const QList<SpkEscrowGrantee>& list) {
          return self->mint(cloudHead + 1, canonicalSpkEscrowGrantees(list));
        });
      });
    });
  }

  QFuture<CaptureRotationWriteResult> mint(std::int64_t version, const QList<SpkEscrowGrantee>& list) {
    auto self = shared_from_this();
    return thenOn(app(), parts->accountKeys->read(user()), [self, version, list](const SharedAccountKeyRecord& account) {
      if (!account) noAccountKey(self->request.deviceId, self->user());
      const QByteArray accountPublicKey = account->publicKey;
      const SharedSpk spk = newSpk(*self->parts->sodium);
      return thenOn(app(), self->parts->deviceKeys->ensureSignKeyPair(self->parts->sodium, self->user()),
                    [self, version, list, accountPublicKey, spk](const SharedKeyPair& sign) {
        return thenOn(app(), self->parts->anchorKeys->read(self->user()),
                      [self, version, list, accountPublicKey, spk, sign](const SharedAnchorKeyRecord& anchor) {
          if (!anchor) noAnchorKey(self->request.deviceId, self->user());
          const Sodium& sodium = *self->parts->sodium;
          const SpkAccountEscrow sealed = wrapSpkToAccount(sodium, self->doc(), accountPublicKey, self->pid(), *spk, version, self->user());
          Marker marker;
          marker.reason = self->request.reason;
          marker.prunedDeviceIds = self->request.prunedDeviceIds;
          marker.phase = Phase::keyed;
          marker.spkVersion = version;
          marker.spk = spk;
          marker.sealed = sealed.sealed;
          marker.provenanceSig = signSpkEscrowProvenance(sodium, sealed, self->request.deviceId, sign->secretKey).signature;
          marker.signerDeviceId = self->request.deviceId;
          marker.createdAtMillis = self->parts->clock->now().toMSecsSinceEpoch();
          marker.anchorMac = mintSpkEscrowAnchorMacV3(sodium, anchor->version, self->doc(), list, anchor->key, self->pid(),
                                                      sealed.sealed, version, self->user());
          marker.anchorKeyVersion = anchor->version;
          marker.grantees = list;
          QFuture<std::shared_ptr<const OrderedJson>> built =
              self->request.buildReissueRequest ? self->request.buildReissueRequest(spk, version)
                                                : QtFuture::makeReadyFuture(std::shared_ptr<const OrderedJson>());
          return thenOn(app(), built, [self, marker](const std::shared_ptr<const OrderedJson>& reissue) mutable {
            marker.reissueRequest = reissue;
            return thenOn(app(), self->writeMarker(marker), [self, marker]() { return self->escrowWrite(marker, 0); });
          });
        });
      });
    });
  }

  [[nodiscard]] SpkEscrowWire wireOf(const Marker& marker) const {
    return SpkEscrowWire{*marker.spkVersion, pid(), *marker.sealed, marker.createdAtMillis.value_or(0), request.deviceId,
                         *marker.provenanceSig, marker.anchorMac, marker.anchorKeyVersion, marker.grantees};
  }

  QFuture<CaptureRotationWriteResult> escrowWrite(const Marker& marker, int emptyReads) {
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->writeRotatedEscrow(doc(), wireOf(marker), user()),
                  [self, marker, emptyReads](RotatedEscrowWriteResult result) -> QFuture<CaptureRotationWriteResult> {
                    if (result == RotatedEscrowWriteResult::written) return self->written(marker);
                    return self->readBack(marker, emptyReads);
                  });
  }

  QFuture<CaptureRotationWriteResult> readBack(const Marker& marker, int emptyReads) {
    auto self = shared_from_this();
    return thenOn(app(), parts->transport->fetchSpkEscrow(doc(), pid(), user(), *marker.spkVersion),
                  [self, marker, emptyReads](const std::optional<SpkEscrowWire>& there) -> QFuture<CaptureRotationWriteResult> {
                    if (!there) {
                      if (emptyReads + 1 >= kCaptureEscrowWriteReads) return readyRotation(outcome(Outcome::lostResumable));
                      return self->escrowWrite(marker, emptyReads + 1);
                    }
                    if (there->signerDeviceId == self->request.deviceId && there->sealed == *marker.sealed &&
                        there->provenanceSig == *marker.provenanceSig) {
                      return self->written(marker);
                    }
                    // Another computer took the version: adopt it and key the next one.
                    QFuture<void> cleared = self->clearMarker();
                    QFuture<Result> adopted = thenOn(app(), cleared, [self]() {
                      return adopt(self->parts, self->request.deviceId, self->doc(), CapturePartitionRecord{self->pid()}, self->user());
                    });
                    return thenOn(app(), adopted, [self](const Result& result) -> QFuture<CaptureRotationWriteResult> {
                      if (const auto* said = std::get_if<CapturePartitionDiagnosis>(&result)) {
                        CaptureRotationWriteResult diagnosed = outcome(Outcome::diagnosed);
                        diagnosed.diagnosis = *said;
                        return readyRotation(diagnosed);
                      }
                      if (self->restarts >= kMaxCaptureRotationRestarts) return readyRotation(outcome(Outcome::lostResumable));
                      ++self->restarts;
                      return self->run();
                    });
                  });
  }

  QFuture<CaptureRotationWriteResult> written(const Marker& marker) {
    auto self = shared_from_this();
    const Marker escrowed = marker.copyWith(Phase::escrowWritten);
    QFuture<void> stored = storeLocally(marker);
    QFuture<void> advanced = thenOn(app(), stored, [self, escrowed]() { return self->writeMarker(escrowed); });
    return thenOn(app(), advanced, [self, escrowed]() { return self->finish(escrowed); });
  }

  QFuture<CaptureRotationWriteResult> finish(const Marker& marker) {
    auto self = shared_from_this();
    const std::int64_t version = *marker.spkVersion;
    QFuture<bool> submitted = request.submitReissue && marker.reissueRequest ? request.submitReissue(*marker.reissueRequest)
                                                                            : QtFuture::makeReadyFuture(true);
    return thenOn(app(), submitted, [self, marker, version](bool committed) -> QFuture<CaptureRotationWriteResult> {
      if (!committed) {
        return thenOn(app(), self->clearMarker(), [version]() { return outcome(Outcome::reissueConflict, version); });
      }
      const Marker reissued = marker.copyWith(Phase::grantsReissued);
      QFuture<void> advanced = markerWithRetry([self, reissued]() { return self->writeMarker(reissued); });
      QFuture<void> cleared = thenOn(app(), advanced, [self]() { return markerWithRetry([self]() { return self->clearMarker(); }); });
      return thenOn(app(), cleared, [version]() { return outcome(Outcome::written, version); });
    });
  }
};

// One owner prune.
struct Prune : std::enable_shared_from_this<Prune> {
  std::shared_ptr<const Parts> parts;
  QString deviceId;
  QString documentUid;
  QStringList further;
  QString partitionId;
  QString userUid;

  [[nodiscard]] const KeychainCapturePartitionKeyStore& keys() const { return *parts->partitionKeys; }

  // The trusted signers the ring calls revoked, then the further ids.
  QFuture<QStringList> pruneList() {
    auto self = shared_from_this();
    return thenOn(app(), parts->trusted->_readAll(userUid), [self](const std::map<QString, QByteArray>& signers) {
      auto ids = std::make_shared<std::vector<QString>>();
      for (const auto& [id, key] : signers) ids->push_back(id);
      auto revoked = std::make_shared<QStringList>();
      QFuture<void> scanned = eachInTurn<QString>(ids, 0, [self, revoked](const QString& id) {
        return thenOn(app(), self->parts->ring->fetchDevice(id, self->userUid),
                      [revoked, id](const std::optional<DeviceEnrollmentRecord>& record) {
                        if (record && record->status == QLatin1String("revoked")) revoked->append(id);
                      });
      });
      return thenOn(app(), scanned, [self, revoked]() {
        QStringList list = *revoked;
        for (const QString& id : self->further) {
          if (!list.contains(id)) list.append(id);
        }
        return list;
      });
    });
  }

  QFuture<void> distrust(const QStringList& ids) {
    auto self = shared_from_this();
    auto list = std::make_shared<std::vector<QString>>(ids.begin(), ids.end());
    return eachInTurn<QString>(list, 0, [self](const QString& id) { return self->parts->trusted->revoke(self->userUid, id); });
  }

  QFuture<CapturePartitionRevokePruneResult> run() {
    auto self = shared_from_this();
    return thenOn(app(), parts->ring->fetchDevice(deviceId, userUid),
                  [self](const std::optional<DeviceEnrollmentRecord>& device) -> QFuture<CapturePartitionRevokePruneResult> {
      if (!device || device->status != QLatin1String("active")) {
        return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{CapturePartitionRevokePruneOutcome::notNeeded});
      }
      return thenOn(app(), self->keys().readPendingRevokeRotation(self->userUid, self->documentUid, self->partitionId),
                    [self](const std::optional<Marker>& marker) -> QFuture<CapturePartitionRevokePruneResult> {
        if (marker && marker->reason != PendingCaptureRotationReason::ownerPrune) {
          return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{CapturePartitionRevokePruneOutcome::busy});
        }
        if (!marker) return self->fromNothing();
        return self->fromMarker(*marker);
      });
    });
  }

  QFuture<CapturePartitionRevokePruneResult> fromNothing() {
    auto self = shared_from_this();
    return thenOn(app(), pruneList(), [self](const QStringList& list) -> QFuture<CapturePartitionRevokePruneResult> {
      if (list.isEmpty()) {
        return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{CapturePartitionRevokePruneOutcome::notNeeded});
      }
      return thenOn(app(), self->keys().readHeadVersion(self->userUid, self->documentUid, self->partitionId),
                    [self, list](const std::optional<std::int64_t>& head) -> QFuture<CapturePartitionRevokePruneResult> {
        QFuture<void> marked = QtFuture::makeReadyFuture();
        if (head) {
          Marker marker;
          marker.reason = PendingCaptureRotationReason::ownerPrune;
          marker.prunedDeviceIds = list;
          marker.phase = std::nullopt;
          marker.spkVersion = std::nullopt;
          marker.grantees = std::nullopt;
          marked = self->keys().writePendingRevokeRotation(self->userUid, self->documentUid, self->partitionId, marker);
        }
        QFuture<void> distrusted = thenOn(app(), marked, [self, list]() { return self->distrust(list); });
        return thenOn(app(), distrusted, [self, list, head]() -> QFuture<CapturePartitionRevokePruneResult> {
          if (!head) {
            return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{CapturePartitionRevokePruneOutcome::notNeeded});
          }
          return self->rotate(list);
        });
      });
    });
  }

  QFuture<CapturePartitionRevokePruneResult> fromMarker(const Marker& marker) {
    auto self = shared_from_this();
    QFuture<void> again = distrust(marker.prunedDeviceIds);
    QFuture<QStringList> listed = thenOn(app(), again, [self]() { return self->pruneList(); });
    return thenOn(app(), listed, [self, marker](const QStringList& list) {
      QStringList merged = marker.prunedDeviceIds;
      for (const QString& id : list) {
        if (!merged.contains(id)) merged.append(id);
      }
      Marker rewritten = marker;
      rewritten.prunedDeviceIds = merged;
      QFuture<void> written = self->keys().writePendingRevokeRotation(self->userUid, self->documentUid, self->partitionId, rewritten);
      QFuture<void> distrusted = thenOn(app(), written, [self, list]() { return self->distrust(list); });
      return thenOn(app(), distrusted, [self, merged]() {
        return thenOn(app(), self->keys().readHeadVersion(self->userUid, self->documentUid, self->partitionId),
                      [self, merged](const std::optional<std::int64_t>& head) -> QFuture<CapturePartitionRevokePruneResult> {
          if (!head) {
            return thenOn(app(), self->keys().clearPendingRevokeRotation(self->userUid, self->documentUid, self->partitionId), []() {
              return CapturePartitionRevokePruneResult{CapturePartitionRevokePruneOutcome::notNeeded};
            });
          }
          return self->rotate(merged);
        });
      });
    });
  }

  QFuture<CapturePartitionRevokePruneResult> rotate(const QStringList& pruned) {
    auto rotation = std::make_shared<Rotation>();
    rotation->parts = parts;
    rotation->request.userUid = userUid;
    rotation->request.documentUid = documentUid;
    rotation->request.deviceId = deviceId;
    rotation->request.partitionId = partitionId;
    rotation->request.reason = PendingCaptureRotationReason::ownerPrune;
    rotation->request.prunedDeviceIds = pruned;
    return thenOn(app(), rotation->run(), [](const CaptureRotationWriteResult& result) {
      using PruneOutcome = CapturePartitionRevokePruneOutcome;
      if (result.outcome == Outcome::written) {
        return CapturePartitionRevokePruneResult{PruneOutcome::written, std::nullopt, result.keyVersion};
      }
      std::optional<CapturePartitionLostReason> reason;
      if (result.outcome == Outcome::headListUnverifiable) reason = CapturePartitionLostReason::headListUnverifiable;
      if (result.outcome == Outcome::diagnosed) reason = CapturePartitionLostReason::diagnosed;
      if (result.outcome == Outcome::busyOtherRotationInFlight) reason = CapturePartitionLostReason::busyOtherRotationInFlight;
      return CapturePartitionRevokePruneResult{PruneOutcome::lost, reason, std::nullopt};
    });
  }
};

template <class T>
void require(const std::shared_ptr<T>& part, const char* name) {
  if (part == nullptr) throw ArgumentError(name, "is required");
}

}  // namespace

CloudCapturePartitionGenesisService::CloudCapturePartitionGenesisService(Parts parts) {
  require(parts.sodium, "sodium");
  require(parts.database, "database");
  require(parts.transport, "transport");
  require(parts.partitionKeys, "partitionKeys");
  require(parts.accountKeys, "accountKeys");
  require(parts.deviceKeys, "deviceKeys");
  require(parts.binding, "binding");
  require(parts.trusted, "trusted");
  require(parts.anchorKeys, "anchorKeys");
  require(parts.ring, "ring");
  require(parts.keychain, "keychain");
  require(parts.clock, "clock");
  parts_ = std::make_shared<const Parts>(std::move(parts));
}

bool CloudCapturePartitionGenesisService::anchorMacVerifies(const Sodium& sodium, const AnchorKeyRecord& anchor,
                                                            const QString& documentUid, const QString& partitionId,
                                                            const QString& userUid, std::int64_t version,
                                                            const SpkEscrowWire& escrow) {
  if (!escrow.anchorMac || !escrow.anchorKeyVersion || anchor.version != *escrow.anchorKeyVersion) return false;
  if (!escrow.grantees) {
    return verifySpkEscrowAnchorMac(sodium, anchor.version, documentUid, anchor.key, partitionId, escrow.sealed,
                                    version, userUid, *escrow.anchorMac);
  }
  return verifySpkEscrowAnchorMacV3(sodium, anchor.version, documentUid, *escrow.grantees, anchor.key, partitionId,
                                    escrow.sealed, version, userUid, *escrow.anchorMac);
}

QFuture<CapturePartitionStartResult> CloudCapturePartitionGenesisService::start(const QString& thisDeviceId,
                                                                                const QString& documentUid,
                                                                                const QString& userUid) const {
  const std::shared_ptr<const Parts> parts = parts_;
  const auto partitionStep = [parts, thisDeviceId, documentUid, userUid]() -> QFuture<Result> {
    return thenOn(
        app(), parts->transport->fetchCapturePartition(documentUid, userUid),
        [parts, thisDeviceId, documentUid,
         userUid](const std::optional<CapturePartitionRecord>& record) -> QFuture<Result> {
          if (record) return adopt(parts, thisDeviceId, documentUid, *record, userUid);
          return thenOn(app(), parts->partitionKeys->knownPartitionIds(userUid, documentUid),
                        [parts, thisDeviceId, documentUid, userUid](const QStringList& known) {
                          if (!known.isEmpty()) return ready(diagnosis(CapturePartitionDiagnosisReason::serverRollback));
                          auto mint = std::make_shared<Mint>();
                          mint->parts = parts;
                          mint->deviceId = thisDeviceId;
                          mint->documentUid = documentUid;
                          mint->userUid = userUid;
                          return mint->run();
                        });
        });
  };
  return thenOn(
      app(), parts->database->getSetting(QString(settingKeys::kSyncDocumentUid)),
      [parts, thisDeviceId, documentUid, userUid, partitionStep](const std::optional<QString>& local) -> QFuture<Result> {
        if (!local || *local != documentUid) return precondition(CapturePartitionPrecondition::documentNotSyncEnabled);
        return thenOn(
            app(), parts->binding->matches(*parts->database, userUid, documentUid),
            [parts, thisDeviceId, documentUid, userUid, partitionStep](bool matches) -> QFuture<Result> {
              if (!matches) return precondition(CapturePartitionPrecondition::documentBindingMismatch);
              return thenOn(
                  app(), parts->ring->fetchDevice(thisDeviceId, userUid),
                  [parts, documentUid, userUid,
                   partitionStep](const std::optional<DeviceEnrollmentRecord>& device) -> QFuture<Result> {
                    if (!device || device->status != QLatin1String("active")) {
                      return precondition(CapturePartitionPrecondition::deviceNotActive);
                    }
                    const SyncDekProvisioner dek(userUid, documentUid, parts->sodium, parts->keychain,
                                                 parts->deviceKeys);
                    return thenOn(app(), dek.peekDek(), [partitionStep](const SharedDek& held) -> QFuture<Result> {
                      if (!held) return precondition(CapturePartitionPrecondition::dekNotHeld);
                      return partitionStep();
                    });
                  });
            });
      });
}

QFuture<CapturePartitionStartResult> CloudCapturePartitionGenesisService::adoptExisting(
    const QString& thisDeviceId, const QString& documentUid, const CapturePartitionRecord& record,
    const QString& userUid) const {
  return adopt(parts_, thisDeviceId, documentUid, record, userUid);
}

QFuture<CapturerListRead> CloudCapturePartitionGenesisService::adoptAndReadVerifiedList(
    const QString& thisDeviceId, const QString& documentUid, const QString& userUid) const {
  const std::shared_ptr<const Parts> parts = parts_;
  return thenOn(app(), start(thisDeviceId, documentUid, userUid),
                [parts, documentUid, userUid](const Result& started) -> QFuture<CapturerListRead> {
                  std::optional<std::pair<QString, std::int64_t>> at;
                  if (const auto* adopted = std::get_if<CapturePartitionAdopted>(&started)) {
                    at = {adopted->partitionId, adopted->keyVersion};
                  } else if (const auto* minted = std::get_if<CapturePartitionMinted>(&started)) {
                    at = {minted->partitionId, 1};
                  } else if (const auto* diagnosed = std::get_if<CapturePartitionDiagnosis>(&started)) {
                    return QtFuture::makeReadyFuture(CapturerListRead(CapturerListDiagnosed{*diagnosed}));
                  } else {
                    return QtFuture::makeReadyFuture(CapturerListRead(CapturerListUnavailable{started}));
                  }
                  const std::int64_t version = at->second;
                  return thenOn(app(), parts->partitionKeys->readVersionGrantees(userUid, documentUid, at->first, version),
                                [version](const std::optional<QList<SpkEscrowGrantee>>& list) {
                                  if (!list) return CapturerListRead(CapturerListUncheckable{version});
                                  return CapturerListRead(CapturerListVerified{version, *list});
                                });
                });
}

QFuture<CaptureRotationWriteResult> CloudCapturePartitionGenesisService::rotateCaptureKeyEscrowFirst(
    CaptureRotationRequest request) const {
  auto rotation = std::make_shared<Rotation>();
  rotation->parts = parts_;
  rotation->request = std::move(request);
  return rotation->run();
}

QFuture<CapturePartitionRevokePruneResult> CloudCapturePartitionGenesisService::pruneRevokedSignersAndRotate(
    const QString& thisDeviceId, const QString& documentUid, const std::set<QString>& revokedDeviceIds,
    const QString& partitionId, const QString& userUid) const {
  auto prune = std::make_shared<Prune>();
  prune->parts = parts_;
  prune->deviceId = thisDeviceId;
  prune->documentUid = documentUid;
  for (const QString& id : revokedDeviceIds) prune->further.append(id);
  prune->partitionId = partitionId;
  prune->userUid = userUid;
  return prune->run();
}

QString captureRotationOutcomeName(CaptureRotationOutcome outcome) {
  switch (outcome) {
    case CaptureRotationOutcome::written: return QStringLiteral("written");
    case CaptureRotationOutcome::lostResumable: return QStringLiteral("lostResumable");
    case CaptureRotationOutcome::diagnosed: return QStringLiteral("diagnosed");
    case CaptureRotationOutcome::busyOtherRotationInFlight: return QStringLiteral("busyOtherRotationInFlight");
    case CaptureRotationOutcome::busyDifferentTarget: return QStringLiteral("busyDifferentTarget");
    case CaptureRotationOutcome::reissueConflict: return QStringLiteral("reissueConflict");
    case CaptureRotationOutcome::notActive: return QStringLiteral("notActive");
    case CaptureRotationOutcome::headListMissing: return QStringLiteral("headListMissing");
    case CaptureRotationOutcome::headListUnverifiable: return QStringLiteral("headListUnverifiable");
  }
  return {};
}

}  // namespace pv
