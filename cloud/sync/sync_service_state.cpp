#include "cloud/sync/sync_service_state.h"

#include "app/state/database_provider.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/store/firestore_access.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"

namespace pv {

const ComputedProvider<SyncServiceFactory> syncServiceFactoryProvider(
    QStringLiteral("syncServiceFactoryProvider"), [](Ref& ref) -> SyncServiceFactory {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return {};
      std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
      auto devices = std::make_shared<const DeviceKeyStore>(ref.watch(keychainKeyValueStoreProvider));
      auto clock = std::make_shared<SystemClock>();
      std::shared_ptr<const CloudChangeWatcher> transport = syncTransportFor(
          ref.watch(firestoreAccessProvider),
          [auth]() -> QFuture<std::optional<QString>> {
            if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
            return auth->freshIdToken();
          },
          [devices](const QString& userUid) {
            return thenOn(QCoreApplication::instance(), devices->ensureDeviceId(userUid),
                          [](const QString& id) { return std::optional<QString>(id); });
          },
          clock);
      return [db, transport, clock](SyncServiceArguments arguments) {
        return std::make_unique<SyncService>(*db, transport, clock, std::move(arguments.userUid),
                                             std::move(arguments.documentUid), std::move(arguments.dekBytes),
                                             arguments.dekVersion, loadSodium());
      };
    });

}  // namespace pv
