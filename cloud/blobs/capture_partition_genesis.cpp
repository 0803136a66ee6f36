#include "cloud/blobs/capture_partition_genesis.h"

#include <QCoreApplication>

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
      app(), parts->database->documentUid(),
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

QFuture<CapturePartitionRevokePruneResult> CloudCapturePartitionGenesisService::pruneRevokedSignersAndRotate(
    const QString&, const QString&, const std::set<QString>&, const QString&, const QString&) const {
  return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{});
}

}  // namespace pv
