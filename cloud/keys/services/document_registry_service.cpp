#include "cloud/keys/services/document_registry_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/document_uid_key_record.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/natural_key_uid.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/stamps/sync_cursor.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

using Result = DocumentSyncEnableResult;

QFuture<Result> endWith(Result result) { return QtFuture::makeReadyFuture(std::move(result)); }

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A secret of `size` random bytes in guarded memory.
std::shared_ptr<SecretBytes> randomSecret(const Sodium& sodium, std::size_t size) {
  auto secret = std::make_shared<SecretBytes>(size);
  sodium.randomBytes(secret->span());
  return secret;
}

// A copy for the calls that take bytes; the caller hands it to a holder
// that wipes it.
QByteArray plainCopy(const SecretBytes& secret) {
  return QByteArray(reinterpret_cast<const char*>(secret.data()), static_cast<qsizetype>(secret.size()));
}

// What one enableSync carries from step to step. The secrets are wiped by
// release(), which every path reaches.
struct Enable {
  DocumentRegistryService::Parts p;
  std::optional<std::int64_t> consented;
  QByteArray escrowPublicKey;
  QString deviceId;
  std::shared_ptr<const SecretBytes> signSecretKey;
  QString userUid;
  std::shared_ptr<std::function<void(QByteArrayView)>> disposed;

  std::int64_t newCount = 0;
  std::shared_ptr<const SecretBytes> anchorKey;
  std::int64_t anchorKeyVersion = 0;
  QString documentUid;
  std::shared_ptr<SecretBytes> dek;
  std::shared_ptr<SecretBytes> uidKey;
  std::int64_t nowMillis = 0;

  void release() {
    anchorKey.reset();
    signSecretKey.reset();
    for (std::shared_ptr<SecretBytes>* secret : {&dek, &uidKey}) {
      if (!*secret) continue;
      (*secret)->wipe();
      if (disposed && *disposed) (*disposed)((*secret)->view());
      secret->reset();
    }
  }
};
using SharedEnable = std::shared_ptr<Enable>;

// The ring picker label of the signer, or "an unknown device".
QFuture<QString> describeSigner(const SharedEnable& run, const std::optional<QString>& signer) {
  const QString unknown = QString::fromLatin1(kUnknownSignerDevice);
  if (!signer) return QtFuture::makeReadyFuture(unknown);
  const QString id = *signer;
  return continueOn(app(), run->p.ring->fetchDevice(id, run->userUid),
                    [id, unknown](const QFuture<std::optional<DeviceEnrollmentRecord>>& fetched) {
                      if (failureOf(fetched) || !holdsValue(fetched)) return unknown;
                      const std::optional<DeviceEnrollmentRecord> record = fetched.result();
                      if (!record) return unknown;
                      return ringDevicePickerLabel(id, record->model, record->name);
                    });
}

// Step 11: the new manifest as this device's floor, when this device's own
// signing key is trusted here and verifies it. True when that failed.
QFuture<bool> recordFloor(const SharedEnable& run, const DocumentManifest& manifest) {
  const std::shared_ptr<const DocumentManifestService> manifests = run->p.manifests;
  const std::shared_ptr<const Sodium> sodium = run->p.sodium;
  const QString userUid = run->userUid;
  const QString deviceId = run->deviceId;
  QFuture<bool> raised = thenOn(
      app(), manifests->trustedDeviceRegistry()->_readAll(userUid),
      [=](const std::map<QString, QByteArray>& trusted) -> QFuture<bool> {
        const auto own = trusted.find(deviceId);
        if (own == trusted.end() || !verifyDocumentManifest(*sodium, manifest, own->second, userUid)) {
          return QtFuture::makeReadyFuture(false);
        }
        return thenOn(app(), manifests->floorStore()->raise(userUid, manifest), [](const ManifestFloorResult& result) {
          return std::holds_alternative<ManifestFloorAlarmed>(result);
        });
      });
  return continueOn(app(), raised, [](const QFuture<bool>& ended) {
    return failureOf(ended) || !holdsValue(ended) || ended.result();
  });
}

// Steps 9 to 12, once the registration is built.
QFuture<Result> registerAndStore(const SharedEnable& run, const DocumentSyncRegistration& registration) {
  const DocumentRegistryService::Parts& p = run->p;
  auto provisioner = std::make_shared<const SyncDekProvisioner>(run->userUid, run->documentUid, p.sodium, p.keychain,
                                                                p.deviceKeyStore);
  // Before the batch: a DEK held for a document the cloud never registered
  // is never used, while a registered document without its DEK here could
  // never sync.
  return thenOn(app(), provisioner->adoptDek(*run->dek, 1), [run, registration, provisioner] {
    return thenOn(app(), run->p.registry->enableDocumentSync(registration, run->userUid), [run, registration] {
      return thenOn(
          app(), run->p.binding->mintDeviceSide(*run->p.sodium, run->userUid, run->documentUid),
          [run, registration](const QString& nonce) {
            AppDatabase* const db = run->p.database;
            const QString documentUid = run->documentUid;
            auto held = std::make_shared<const DocumentUidKeyBytes>(plainCopy(*run->uidKey));
            QFuture<void> stored = db->transaction<void>([db, documentUid, nonce, held](TransactionContext& tx) {
              DocumentUidKeyStore(*db).saveDocumentUidKey(tx, true, documentUid, held->bytes());
              DocumentBinding::writeFileSide(*db, tx, documentUid, nonce);
              db->setSetting(tx, QString(settingKeys::kSyncDocumentUid), documentUid);
            });
            return thenOn(app(), stored, [run, registration, held]() mutable {
              held.reset();
              QFuture<void> located = QtFuture::makeReadyFuture();
              if (const std::optional<QString>& path = run->p.database->path()) {
                located = run->p.locations->recordLocation(run->userUid, run->documentUid, run->nowMillis,
                                                           DocumentLocationOrigin::created, *path);
              }
              return thenOn(app(), located, [run, registration] {
                return thenOn(app(), recordFloor(run, registration.manifest),
                              [](bool failed) { return Result(DocumentSyncEnabled{failed}); });
              });
            });
          });
    });
  });
}

// Steps 4 to 8 over an acceptable basis.
QFuture<Result> proceed(const SharedEnable& run, const ManifestAppendBasisOk& basis) {
  return thenOn(app(), run->p.anchorKeyStore->read(run->userUid), [run, basis](const SharedAnchorKeyRecord& record) {
    if (!record) return endWith(DocumentSyncEnableNoAnchorKeyHeld{});
    const Sodium& sodium = *run->p.sodium;
    run->anchorKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf(record->key.view()));
    run->anchorKeyVersion = record->version;
    run->documentUid = newUid();
    run->dek = randomSecret(sodium, Sodium::kKeyBytes);
    {
      QByteArray minted = mintDocumentUidKey();
      run->uidKey = std::make_shared<SecretBytes>(SecretBytes::copyOf(minted));
      std::fill(minted.begin(), minted.end(), '\0');
    }
    const AccountDekEscrow escrow =
        wrapDekToAccount(sodium, *run->dek, run->documentUid, run->escrowPublicKey, run->userUid);
    const std::shared_ptr<const DocumentManifestService> manifests = run->p.manifests;
    return thenOn(app(), manifests->floorStore()->read(run->userUid), [run, basis, escrow, manifests](
                                                                          const std::optional<ManifestFloor>& floor) {
      const std::int64_t epoch = floor ? floor->reAnchorEpoch : 0;
      return thenOn(
          app(),
          manifests->buildNextManifest(basis, epoch, run->deviceId, run->signSecretKey, run->userUid,
                                       ManifestEntry{run->documentUid, 1}),
          [run, escrow, manifests](const DocumentManifest& manifest) {
            return thenOn(
                app(), manifests->mintCouplingBeacon(run->anchorKey, run->anchorKeyVersion, manifest, run->userUid),
                [run, escrow, manifest](const AnchorBeacon& beacon) {
                  const Sodium& library = *run->p.sodium;
                  DocumentSyncRegistration registration;
                  registration.anchorKeyVersion = run->anchorKeyVersion;
                  registration.anchorMac = mintDekEscrowAnchorMac(library, run->anchorKeyVersion, run->documentUid,
                                                                  *run->anchorKey, escrow.sealed, run->userUid);
                  run->anchorKey.reset();
                  run->nowMillis = run->p.clock->now().toMSecsSinceEpoch();
                  registration.beacon = beacon;
                  registration.createdAtMillis = run->nowMillis;
                  registration.creatorDeviceId = run->deviceId;
                  registration.documentUid = run->documentUid;
                  registration.manifest = manifest;
                  registration.newDocumentCount = run->newCount;
                  registration.sealedDek = escrow.sealed;
                  const DocumentUidKeyBytes held(plainCopy(*run->uidKey));
                  registration.firstRecord =
                      encodeDocumentUidKeyRecord(*run->dek, run->documentUid, held.bytes(),
                                                 static_cast<std::uint64_t>(run->nowMillis), library, run->userUid);
                  return registerAndStore(run, registration);
                });
          });
    });
  });
}

// Step 3: what the chain allows.
QFuture<Result> chooseBasis(const SharedEnable& run, const ManifestAppendBasis& basis) {
  const std::optional<std::int64_t> consented = run->consented;
  return std::visit(
      Overloaded{
          [&](const ManifestAppendGenesis& genesis) { return proceed(run, genesis); },
          [&](const ManifestAppendOk& ok) { return proceed(run, ok); },
          [&](const ManifestAppendForged& forged) -> QFuture<Result> {
            if (consented == forged.headVersion) return proceed(run, ManifestAppendOk{forged.manifest, forged.headVersion});
            const std::int64_t head = forged.headVersion;
            if (!forged.forgedSignerDeviceId) return endWith(DocumentSyncEnableForged{head, std::nullopt});
            return thenOn(app(), describeSigner(run, forged.forgedSignerDeviceId), [head](const QString& signer) {
              return Result(DocumentSyncEnableForged{head, signer});
            });
          },
          [&](const ManifestAppendUnanchored& unanchored) -> QFuture<Result> {
            if (consented == unanchored.headVersion && unanchored.manifest) {
              return proceed(run, ManifestAppendOk{*unanchored.manifest, unanchored.headVersion});
            }
            const std::int64_t head = unanchored.headVersion;
            const bool verified = unanchored.manifest.has_value();
            return thenOn(app(), describeSigner(run, unanchored.unanchoredSignerDeviceId),
                          [head, verified](const QString& signer) {
                            return Result(DocumentSyncEnableUnanchored{head, signer, verified});
                          });
          },
          [](const ManifestAppendNeedsReAnchorAdoption&) { return endWith(DocumentSyncEnableNeedsReAnchorAdoption{}); },
          [](const ManifestAppendAlarmed&) { return endWith(DocumentSyncEnableManifestAlarmed{}); },
      },
      basis);
}

}  // namespace

DocumentRegistryService::DocumentRegistryService(Parts parts)
    : parts_(std::move(parts)), disposed_(std::make_shared<std::function<void(QByteArrayView)>>()) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
  if (parts_.database == nullptr) throw ArgumentError("database", "must be given");
}

void DocumentRegistryService::observeDisposedSecrets(std::function<void(QByteArrayView)> observer) {
  *disposed_ = std::move(observer);
}

QFuture<DocumentSyncEnableResult> DocumentRegistryService::enableSync(std::optional<std::int64_t> consentedHeadVersion,
                                                                      const QByteArray& accountEscrowPublicKey,
                                                                      const QString& thisDeviceId,
                                                                      std::shared_ptr<const SecretBytes> signSecretKey,
                                                                      const QString& userUid) const {
  auto run = std::make_shared<Enable>();
  run->p = parts_;
  run->consented = consentedHeadVersion;
  run->escrowPublicKey = accountEscrowPublicKey;
  run->deviceId = thisDeviceId;
  run->signSecretKey = std::move(signSecretKey);
  run->userUid = userUid;
  run->disposed = disposed_;
  QFuture<Result> steps = thenOn(
      app(), parts_.database->getSetting(QString(settingKeys::kSyncDocumentUid)),
      [run](const std::optional<QString>& documentUid) -> QFuture<Result> {
        if (documentUid && !documentUid->isEmpty()) return endWith(DocumentSyncAlreadyEnabled{});
        return thenOn(app(), run->p.registry->fetchDocumentCounter(run->userUid),
                      [run](const std::optional<DocumentRegistryCounter>& counter) -> QFuture<Result> {
                        const std::int64_t count = counter ? counter->count : 0;
                        if (count + 1 > kSyncDocumentCap) return endWith(DocumentSyncEnableCapReached{});
                        run->newCount = count + 1;
                        return thenOn(app(), run->p.manifests->fetchAppendBasis(run->userUid),
                                      [run](const ManifestAppendBasis& basis) { return chooseBasis(run, basis); });
                      });
      });
  return continueOn(app(), steps, [run](const QFuture<Result>& ended) {
    run->release();
    return ended;
  });
}

QFuture<DocumentSyncEnableResult> DocumentRegistryService::rematerializeAsNewDocument(
    std::optional<std::int64_t> consentedHeadVersion, const QByteArray& accountEscrowPublicKey,
    const QString& thisDeviceId, std::shared_ptr<const SecretBytes> signSecretKey, const QString& userUid) const {
  AppDatabase* const db = parts_.database;
  const DocumentRegistryService self = *this;
  QFuture<void> forgotten = db->transaction<void>([db](TransactionContext& tx) {
    const std::optional<QString> documentUid = db->getSetting(tx, QString(settingKeys::kSyncDocumentUid));
    if (!documentUid || documentUid->isEmpty()) return;
    db->clearSetting(tx, QString(settingKeys::kSyncDocumentUid));
    resetSyncCursor(*db, tx, *documentUid);
  });
  return thenOn(app(), forgotten, [=] {
    if (!self.parts_.requeue) throw StateError("DocumentRegistryService: no change requeue to rematerialise with");
    return thenOn(app(), self.parts_.requeue(), [=] {
      return self.enableSync(consentedHeadVersion, accountEscrowPublicKey, thisDeviceId, signSecretKey, userUid);
    });
  });
}

}  // namespace pv
