// The manifest side of a device approval, and the DEK version a lane grant
// is labelled with.
#include <QCoreApplication>

#include <utility>

#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture<T>(std::move(value));
}

}  // namespace

QFuture<ApprovalManifestOutcome> DocumentManifestService::publishApprovalManifest(SharedSecretKey anchorKey,
                                                                                  std::int64_t anchorKeyVersion,
                                                                                  SharedSecretKey signSecretKey,
                                                                                  const QString& userUid) const {
  const auto self = std::make_shared<const DocumentManifestService>(*this);
  return thenOn(app(), fetchAppendBasis(userUid), [=](const ManifestAppendBasis& basis) -> QFuture<ApprovalManifestOutcome> {
    const auto* head = std::get_if<ManifestAppendOk>(&basis);
    if (head == nullptr) return ready(ApprovalManifestOutcome::notOnVerifiedHead);
    if (head->manifest.signerDeviceId == self->thisDeviceId_) {
      return ready(ApprovalManifestOutcome::alreadySignedByThisDevice);
    }
    const ManifestAppendOk ok = *head;
    return thenOn(app(), self->floors_->read(userUid), [=](const std::optional<ManifestFloor>& floor) {
      const std::int64_t epoch = floor ? floor->reAnchorEpoch : 0;
      return thenOn(app(),
                    self->buildNextManifest(ManifestAppendBasisOk(ok), epoch, self->thisDeviceId_, signSecretKey,
                                            userUid, std::nullopt),
                    [=](const DocumentManifest& next) {
                      return thenOn(app(), self->appendManifestVersion(anchorKey, anchorKeyVersion, next, userUid),
                                    [] { return ApprovalManifestOutcome::published; });
                    });
    });
  });
}

QFuture<void> DocumentManifestService::appendManifestVersion(SharedSecretKey anchorKey, std::int64_t anchorKeyVersion,
                                                             const DocumentManifest& manifest,
                                                             const QString& userUid) const {
  const std::shared_ptr<const DocumentRegistryTransport> transport = transport_;
  return thenOn(app(), mintCouplingBeacon(std::move(anchorKey), anchorKeyVersion, manifest, userUid),
                [transport, manifest, userUid](const AnchorBeacon& beacon) {
                  return transport->appendManifestVersion(beacon, manifest, userUid);
                });
}

QFuture<DekVersionResolution> DocumentManifestService::resolveDekVersion(const QString& documentUid,
                                                                         const QString& userUid) const {
  const std::shared_ptr<const DocumentManifestFloorStore> floors = floors_;
  return thenOn(app(), fetchNewestVerifiable(userUid), [floors, documentUid, userUid](const NewestVerifiableResult& found) {
    return thenOn(app(), floors->read(userUid),
                  [found, documentUid](const std::optional<ManifestFloor>& floor) -> DekVersionResolution {
                    if (!found.manifest || (floor && found.manifest->manifestVersion < floor->manifestVersion)) {
                      return DekVersionManifestUnverifiable{};
                    }
                    for (const ManifestEntry& entry : found.manifest->entries) {
                      if (entry.documentUid == documentUid) return DekVersionResolved{entry.dekVersion};
                    }
                    return DekVersionDocumentNotInManifest{};
                  });
  });
}

QFuture<std::optional<ApprovalManifestOutcome>> publishManifestAfterApproval(
    std::shared_ptr<const AnchorKeyStore> anchorKeyStore, std::shared_ptr<const DeviceKeyStore> deviceKeyStore,
    DocumentManifestServiceGetter manifestService, std::shared_ptr<const Sodium> sodium, const QString& userUid) {
  using Outcome = std::optional<ApprovalManifestOutcome>;
  if (!anchorKeyStore || !deviceKeyStore || !manifestService || !sodium) {
    return QtFuture::makeExceptionalFuture<Outcome>(std::make_exception_ptr(
        ArgumentError("publishManifestAfterApproval", "needs the key stores, the manifest service and libsodium")));
  }
  return thenOn(app(), anchorKeyStore->read(userUid), [=](SharedAnchorKeyRecord anchor) -> QFuture<Outcome> {
    if (!anchor) return ready(Outcome());
    // Both keys are held only by this chain: gone when it ends, however.
    auto anchorKey = std::make_shared<SharedSecretKey>(SharedSecretKey(anchor, &anchor->key));
    const std::int64_t anchorVersion = anchor->version;
    anchor.reset();
    QFuture<Outcome> published =
        thenOn(app(), deviceKeyStore->readSignKeyPair(sodium, userUid), [=](SharedKeyPair pair) -> QFuture<Outcome> {
          if (!pair) return ready(Outcome());
          auto signKey = std::make_shared<SharedSecretKey>(SharedSecretKey(pair, &pair->secretKey));
          pair.reset();
          QFuture<Outcome> outcome = thenOn(app(), manifestService(), [=](const std::shared_ptr<const DocumentManifestService>& service) {
            if (!service) throw Error("publishManifestAfterApproval: no document manifest service");
            return thenOn(app(), service->publishApprovalManifest(*anchorKey, anchorVersion, *signKey, userUid),
                          [](ApprovalManifestOutcome done) { return Outcome(done); });
          });
          return continueOn(app(), outcome, [signKey](const QFuture<Outcome>& done) -> Outcome {
            signKey->reset();
            if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
            if (done.isCanceled() || done.resultCount() == 0) throw Error("approval manifest: cancelled");
            return done.result();
          });
        });
    return continueOn(app(), published, [anchorKey](const QFuture<Outcome>& done) -> Outcome {
      anchorKey->reset();
      if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
      if (done.isCanceled() || done.resultCount() == 0) throw Error("approval manifest: cancelled");
      return done.result();
    });
  });
}

}  // namespace pv
