#include "cloud/sync/wiring/sync_wiring_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <map>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "app/state/sync_identity_refresh.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/sync/sync_service.h"
#include "cloud/sync/sync_service_state.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/schema/setting_keys.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {

namespace {

template <class T>
using Made = std::optional<QFuture<T>>;

template <class T>
Made<T> failed(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

template <class T>
Made<T> stateError(const char* message) {
  return failed<T>(std::make_exception_ptr(StateError(message)));
}

// Raised by refreshSyncDocumentProviders: the document values watch it.
const SettableProvider<int> syncDocumentRefreshProvider(QStringLiteral("syncDocumentRefreshProvider"), 0);

struct BindingCheck {
  QString userUid;
  QString documentUid;
  bool matches = false;
  friend bool operator==(const BindingCheck&, const BindingCheck&) = default;
};

// Whether this file and this device are bound to the document's cloud
// document, for the signed-in user; asked before any key is read, so that
// a file that is not bound never gets a key made for it.
const FutureProvider<BindingCheck> devSyncBindingProvider(
    QStringLiteral("devSyncBindingProvider"), [](Ref& ref) -> Made<BindingCheck> {
      if (!ref.watch(loftdeskSyncGateOpenProvider))
        return stateError<BindingCheck>("devSyncServiceProvider: Loftdesk sync is closed");
      const std::optional<QString> user = ref.watch(currentUserUidProvider);
      if (!user) return stateError<BindingCheck>("devSyncServiceProvider: no signed-in user — sign in first");
      AppDatabase* const db = ref.watch(databaseProvider);
      const AsyncValue<std::optional<QString>>& local = ref.watch(localDocumentUidProvider);
      if (const AsyncError* error = local.errorOrNull()) return failed<BindingCheck>(error->error);
      const std::optional<QString>* documentUid = local.dataOrNull();
      if (db == nullptr || documentUid == nullptr) return std::nullopt;
      if (!documentUid->has_value()) {
        return stateError<BindingCheck>(
            "devSyncServiceProvider: cloud sync has not been enabled for this document yet — call "
            "DocumentRegistryService.enableSync first");
      }
      const QString uid = **documentUid;
      const QString userUid = *user;
      return thenOn(QCoreApplication::instance(), ref.watch(documentBindingProvider)->matches(*db, userUid, uid),
                    [userUid, uid](bool matches) {
                      return BindingCheck{userUid, uid, matches};
                    });
    });

// The value of a watched future value: none while it loads; its failure is
// thrown.
template <class T>
const T* settled(const AsyncValue<T>& value) {
  if (const AsyncError* error = value.errorOrNull()) std::rethrow_exception(error->error);
  return value.dataOrNull();
}

}  // namespace

const ComputedProvider<std::shared_ptr<const DocumentManifestFloorStore>> documentManifestFloorStoreProvider(
    QStringLiteral("documentManifestFloorStoreProvider"), [](Ref& ref) {
      return std::make_shared<const DocumentManifestFloorStore>(ref.watch(keychainKeyValueStoreProvider));
    });

// With the library, so that a tombstoned key is recognised as one.
const ComputedProvider<std::shared_ptr<const TrustedDeviceRegistry>> documentManifestTrustedDeviceRegistryProvider(
    QStringLiteral("documentManifestTrustedDeviceRegistryProvider"), [](Ref& ref) {
      return std::make_shared<const TrustedDeviceRegistry>(ref.watch(keychainKeyValueStoreProvider), loadSodium());
    });

const ComputedProvider<OwnSignKeyReader> documentManifestOwnSignKeyReaderProvider(
    QStringLiteral("documentManifestOwnSignKeyReaderProvider"), [](Ref& ref) -> OwnSignKeyReader {
      auto devices = std::make_shared<const DeviceKeyStore>(ref.watch(keychainKeyValueStoreProvider));
      return [devices](const QString& userUid) {
        return thenOn(QCoreApplication::instance(), devices->readSignKeyPair(loadSodium(), userUid),
                      [](const SharedKeyPair& pair) -> std::optional<QByteArray> {
                        // The pair, with its secret half, goes when this returns.
                        if (!pair) return std::nullopt;
                        return pair->publicKey;
                      });
      };
    });

const FutureProvider<std::shared_ptr<const DocumentManifestService>> documentManifestServiceProvider(
    QStringLiteral("documentManifestServiceProvider"),
    [](Ref& ref) -> Made<std::shared_ptr<const DocumentManifestService>> {
      using Service = std::shared_ptr<const DocumentManifestService>;
      const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
      const AsyncValue<QString>& deviceId = ref.watch(enrollmentDeviceIdProvider);
      std::shared_ptr<const DocumentRegistryTransport> transport = ref.watch(documentRegistryTransportProvider);
      std::shared_ptr<const TrustedDeviceRegistry> registry = ref.watch(documentManifestTrustedDeviceRegistryProvider);
      std::shared_ptr<const DocumentManifestFloorStore> floors = ref.watch(documentManifestFloorStoreProvider);
      OwnSignKeyReader reader = ref.watch(documentManifestOwnSignKeyReaderProvider);
      try {
        const std::shared_ptr<const Sodium>* library = settled(sodium);
        const QString* device = settled(deviceId);
        if (library == nullptr || device == nullptr) return std::nullopt;
        if (!transport) return stateError<Service>("documentManifestServiceProvider: no document registry transport");
        return QtFuture::makeReadyFuture(Service(std::make_shared<const DocumentManifestService>(
            *library, *device, std::move(transport), std::move(registry), std::move(floors), std::move(reader))));
      } catch (...) {
        return failed<Service>(std::current_exception());
      }
    });

const FutureProvider<std::optional<QString>> localDocumentUidProvider(
    QStringLiteral("localDocumentUidProvider"), [](Ref& ref) -> Made<std::optional<QString>> {
      (void)ref.watch(syncDocumentRefreshProvider);
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      return thenOn(
          QCoreApplication::instance(), db->getSetting(QString(settingKeys::kSyncDocumentUid)),
          [](const std::optional<QString>& uid) { return uid && !uid->isEmpty() ? uid : std::optional<QString>(); });
    });

const FutureProvider<std::shared_ptr<SyncService>> devSyncServiceProvider(
    QStringLiteral("devSyncServiceProvider"), [](Ref& ref) -> Made<std::shared_ptr<SyncService>> {
      using Service = std::shared_ptr<SyncService>;
      (void)ref.watch(syncDocumentRefreshProvider);
      try {
        const BindingCheck* binding = settled(ref.watch(devSyncBindingProvider));
        if (binding == nullptr) return std::nullopt;
        if (!binding->matches) throw DocumentBindingMismatch(binding->documentUid);
        const QString& documentUid = binding->documentUid;
        const SharedDek* dek = settled(ref.watch(syncDekProvider, documentUid));
        const std::int64_t* version = settled(ref.watch(syncDekVersionProvider, documentUid));
        const std::set<std::int64_t>* heldVersions = settled(ref.watch(heldDekVersionsProvider, documentUid));
        if (dek == nullptr || version == nullptr || heldVersions == nullptr) return std::nullopt;
        std::map<std::uint32_t, SecretBytes> held;
        bool loading = false;
        for (const std::int64_t each : *heldVersions) {
          const SharedDek* key = settled(ref.watch(dekForVersionProvider, std::pair{each, documentUid}));
          if (key == nullptr) {
            loading = true;
          } else if (*key) {
            held.emplace(static_cast<std::uint32_t>(each), SecretBytes::copyOf((*key)->view()));
          }
        }
        if (loading || !*dek) return std::nullopt;
        const SyncServiceFactory& factory = ref.watch(syncServiceFactoryProvider);
        if (!factory) return std::nullopt;
        Service service(factory(SyncServiceArguments{
            SecretBytes::copyOf((*dek)->view()), static_cast<std::uint32_t>(*version), documentUid, binding->userUid}));
        service->setHeldKeys(std::move(held));
        service->start();
        ref.onDispose([service] {
          // The service lives until its stop has ended.
          whenFinished(service->stop(), [service](const QFuture<void>&) {});
        });
        return QtFuture::makeReadyFuture(service);
      } catch (...) {
        return failed<Service>(std::current_exception());
      }
    });

const FutureProvider<std::shared_ptr<const DocumentDiscoveryResult>> documentDiscoveryProvider(
    QStringLiteral("documentDiscoveryProvider"),
    [](Ref& ref) -> Made<std::shared_ptr<const DocumentDiscoveryResult>> {
      using Discovered = std::shared_ptr<const DocumentDiscoveryResult>;
      (void)ref.watch(syncIdentityRefreshProvider);
      const std::optional<QString> user = ref.watch(currentUserUidProvider);
      if (!user) return stateError<Discovered>("documentDiscoveryProvider: no signed-in user — sign in first");
      // A device verified or trusted since may let the manifest through.
      (void)ref.watch(trustedDeviceReadsProvider, *user);
      try {
        std::optional<QString> local;
        if (ref.watch(databaseProvider) != nullptr) {
          const std::optional<QString>* read = settled(ref.watch(localDocumentUidProvider));
          if (read == nullptr) return std::nullopt;
          local = *read;
        }
        const std::shared_ptr<const DocumentManifestService>* manifests =
            settled(ref.watch(documentManifestServiceProvider));
        if (manifests == nullptr) return std::nullopt;
        const std::shared_ptr<const DocumentManifestService> service = *manifests;
        const std::shared_ptr<const AccountKeyStore> accounts = ref.watch(accountKeyStoreProvider);
        const QString userUid = *user;
        QObject* const app = QCoreApplication::instance();
        return thenOn(app, ref.watch(documentLocationStoreProvider)->readAll(userUid),
                      [app, service, accounts, userUid, local](const std::map<QString, DocumentLocation>& locations) {
                        QSet<QString> present;
                        if (local) present.insert(*local);
                        for (const auto& [documentUid, location] : locations) {
                          if (QFileInfo::exists(location.path)) present.insert(documentUid);
                        }
                        return thenOn(app, accounts->wasObtainedViaRecovery(userUid),
                                      [service, present, userUid](bool recovered) {
                                        return thenOn(QCoreApplication::instance(),
                                                      service->discoverUnboundDocuments(recovered, present, userUid),
                                                      [](const DocumentDiscoveryResult& found) {
                                                        return std::make_shared<const DocumentDiscoveryResult>(found);
                                                      });
                                      });
                      });
      } catch (...) {
        return failed<Discovered>(std::current_exception());
      }
    },
    Lifetime::whileWatched);

const ControllerProvider<PullMissingKeyVersions> pullMissingKeyVersionsProvider(
    QStringLiteral("pullMissingKeyVersionsProvider"), [] { return std::make_unique<PullMissingKeyVersions>(); });

void refreshSyncDocumentProviders(StateContainer& container) {
  container.set(syncDocumentRefreshProvider, container.read(syncDocumentRefreshProvider) + 1);
}

void refreshSyncKeyProviders(StateContainer& container) {
  container.set(syncKeyRefreshProvider, container.read(syncKeyRefreshProvider) + 1);
}

}  // namespace pv
