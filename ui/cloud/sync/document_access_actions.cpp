// What the document access card asks of the key services, and the known
// holders of the document's key.
#include "ui/cloud/sync/document_access_section.h"

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <utility>
#include <variant>
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QString knownDekHoldersKeyText(const KnownDekHoldersKey& key) {
  return key.userUid + u'\n' + key.documentUid + u'\n' + key.candidateDeviceIdsKey;
}

namespace {

using Devices = std::vector<DeviceEnrollmentRecord>;
using Holders = std::set<QString>;

// The continuations run on the UI thread.
QObject* uiThread() { return QCoreApplication::instance(); }

const Family<KnownDekHoldersKey, ControllerProvider<ReadCounter>> knownHoldersReadsProvider(
    u"knownDekHoldersReadsProvider"_s, knownDekHoldersKeyText, [](const KnownDekHoldersKey&) {
      return ControllerProvider<ReadCounter>(u"knownDekHoldersReadsProvider"_s,
                                             [] { return std::make_unique<ReadCounter>(); });
    });

// The enrolment service and a provisioner of the document for the user.
struct KeyParts {
  std::shared_ptr<const DeviceEnrollmentService> enrollment;
  std::shared_ptr<const SyncDekProvisioner> provisioner;
};

QFuture<KeyParts> keyParts(StateContainer& container, const QString& documentUid, const QString& userUid) {
  const std::shared_ptr<const KeychainKeyValueStore> keychain = container.read(keychainKeyValueStoreProvider);
  QFuture<std::shared_ptr<const DeviceEnrollmentService>> enrollment =
      settledValueOf(container, deviceEnrollmentServiceProvider);
  QFuture<std::shared_ptr<const Sodium>> sodium = settledValueOf(container, sodiumProvider);
  return thenOn(uiThread(), sodium, [=](const std::shared_ptr<const Sodium>& library) {
    return thenOn(uiThread(), enrollment, [=](const std::shared_ptr<const DeviceEnrollmentService>& service) {
      return KeyParts{service, std::make_shared<const SyncDekProvisioner>(userUid, documentUid, library, keychain)};
    });
  });
}

DocumentAccessActions serviceActions() {
  DocumentAccessActions actions;
  actions.resolveDekVersion = [](StateContainer& container, const QString& documentUid, const QString& userUid) {
    return thenOn(uiThread(), settledValueOf(container, documentManifestServiceProvider),
                  [documentUid, userUid](const std::shared_ptr<const DocumentManifestService>& manifests) {
                    return thenOn(uiThread(), manifests->resolveDekVersion(documentUid, userUid),
                                  [manifests](const DekVersionResolution& resolved) { return resolved; });
                  });
  };
  actions.grant = [](StateContainer& container, const QString& thisDeviceId, std::int64_t version,
                     const QString& documentUid, const QString& targetDeviceId, const QString& userUid) {
    return thenOn(uiThread(), keyParts(container, documentUid, userUid), [=](const KeyParts& parts) {
      return thenOn(uiThread(),
                    parts.enrollment->grantDocumentDekLane(thisDeviceId, version, parts.provisioner, documentUid,
                                                           targetDeviceId, userUid),
                    [parts](DekLaneGrantResult result) { return result; });
    });
  };
  actions.trustedDevices = [](StateContainer& container, const QString& userUid) {
    return thenOn(uiThread(), settledValueOf(container, deviceEnrollmentServiceProvider),
                  [userUid](const std::shared_ptr<const DeviceEnrollmentService>& service) {
                    return thenOn(uiThread(), service->registry()._readAll(userUid),
                                  [service](const std::map<QString, QByteArray>& trusted) { return trusted; });
                  });
  };
  actions.claim = [](StateContainer& container, const QString& sourceDeviceId, std::int64_t version,
                     const QString& thisDeviceId, const QString& documentUid, const QByteArray& signKey,
                     const QString& userUid) {
    return thenOn(uiThread(), keyParts(container, documentUid, userUid), [=](const KeyParts& parts) {
      return thenOn(uiThread(),
                    parts.enrollment->claimAndAdoptDek(sourceDeviceId, version, thisDeviceId, parts.provisioner,
                                                       documentUid, signKey, userUid),
                    [parts](const HandedSecretKey& key) { return static_cast<bool>(key); });
    });
  };
  actions.knownHolders = [](Ref& ref, const KnownDekHoldersKey& key) -> std::optional<QFuture<Holders>> {
    const auto& enrollment = ref.watch(deviceEnrollmentServiceProvider);
    if (const AsyncError* failed = enrollment.errorOrNull()) return QtFuture::makeExceptionalFuture<Holders>(failed->error);
    const auto* service = enrollment.dataOrNull();
    if (service == nullptr) return std::nullopt;
    const auto& manifestValue = ref.watch(documentManifestServiceProvider);
    if (const AsyncError* failed = manifestValue.errorOrNull()) return QtFuture::makeExceptionalFuture<Holders>(failed->error);
    const auto* manifests = manifestValue.dataOrNull();
    if (manifests == nullptr) return std::nullopt;
    const std::shared_ptr<const DocumentRegistryTransport> registry = ref.watch(documentRegistryTransportProvider);
    const std::shared_ptr<const DeviceEnrollmentService> kept = *service;
    const std::shared_ptr<const DocumentManifestService> lists = *manifests;
    QStringList candidates;
    if (!key.candidateDeviceIdsKey.isEmpty()) candidates = key.candidateDeviceIdsKey.split(u',');
    auto holders = std::make_shared<Holders>();
    QFuture<std::optional<QString>> creator = registry ? registry->fetchCreatorDeviceId(key.documentUid, key.userUid)
                                                       : QtFuture::makeReadyFuture(std::optional<QString>());
    return thenOn(uiThread(), creator, [=](const std::optional<QString>& made) {
      if (made) holders->insert(*made);
      return continueOn(lists->resolveDekVersion(key.documentUid, key.userUid),
                        [=](const QFuture<DekVersionResolution>& resolving) -> QFuture<Holders> {
                          // The creator stands even when the list cannot be verified.
                          if (!holdsValue(resolving)) return QtFuture::makeReadyFuture(*holders);
                          const DekVersionResolution resolution = resolving.result();
                          const auto* resolved = std::get_if<DekVersionResolved>(&resolution);
                          if (resolved == nullptr) return QtFuture::makeReadyFuture(*holders);
                          QFuture<void> chain = QtFuture::makeReadyFuture();
                          for (const QString& candidate : candidates) {
                            const std::int64_t version = resolved->dekVersion;
                            chain = thenOn(uiThread(), chain, [=] {
                              return thenOn(uiThread(),
                                            kept->targetHoldsKnownLane(version, key.documentUid, candidate, key.userUid),
                                            [=](bool holds) {
                                              if (holds) holders->insert(candidate);
                                            });
                            });
                          }
                          return thenOn(uiThread(), chain, [holders] { return *holders; });
                        });
    });
  };
  return actions;
}

}  // namespace


const ComputedProvider<DocumentAccessActions> documentAccessActionsProvider(u"documentAccessActionsProvider"_s,
                                                                            [](Ref&) { return serviceActions(); });

const Family<KnownDekHoldersKey, FutureProvider<std::set<QString>>> knownDekHoldersProvider(
    u"knownDekHoldersProvider"_s, knownDekHoldersKeyText, [](const KnownDekHoldersKey& key) {
      return FutureProvider<Holders>(
          u"knownDekHoldersProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Holders>> {
            (void)ref.watch(knownHoldersReadsProvider, key);
            const DocumentAccessActions actions = ref.watch(documentAccessActionsProvider);
            return actions.knownHolders(ref, key);
          },
          Lifetime::whileWatched);
    });

void refreshKnownDekHolders(StateContainer& container, const KnownDekHoldersKey& key) {
  container.controller(knownHoldersReadsProvider, key).next();
}

void takeUpArrivedDocumentKeys(StateContainer& container) {
  refreshSyncKeyProviders(container);
  (void)uploadPendingAttachments(container);
}

}  // namespace pv
