#include "cloud/flows/sync/sync_actions.h"

#include <QCoreApplication>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/change_requeue_state.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

// Keeps the open document's sync service made while a run uses it.
struct HeldService {
  std::shared_ptr<SyncService> service;
  std::shared_ptr<const DocumentManifestService> manifests;
  std::shared_ptr<StateSubscription> watched;
};

QFuture<HeldService> heldService(StateContainer& container) {
  auto watched = std::make_shared<StateSubscription>(container.listen(
      devSyncServiceProvider, [](const AsyncValue<std::shared_ptr<SyncService>>*,
                                 const AsyncValue<std::shared_ptr<SyncService>>&) {}));
  QFuture<std::shared_ptr<const DocumentManifestService>> manifests =
      settledValueOf(container, documentManifestServiceProvider);
  QFuture<std::shared_ptr<SyncService>> service = settledValueOf(container, devSyncServiceProvider);
  return thenOn(app(), service, [manifests, watched](const std::shared_ptr<SyncService>& started) {
    return thenOn(app(), manifests, [started, watched](const std::shared_ptr<const DocumentManifestService>& read) {
      return HeldService{started, read, watched};
    });
  });
}

class ServiceSyncActions final : public CloudSyncActions {
 public:
  QFuture<DocumentSyncEnableFlowResult> enable(StateContainer& container, std::optional<std::int64_t> consented,
                                               bool rematerialize, const QString& userUid) override {
    AppDatabase* const database = container.read(databaseProvider);
    if (database == nullptr) {
      return QtFuture::makeExceptionalFuture<DocumentSyncEnableFlowResult>(
          std::make_exception_ptr(StateError("no document is open")));
    }
    DocumentSyncEnableFlowInputs inputs;
    inputs.database = database;
    inputs.escrow = container.read(accountEscrowTransportProvider);
    inputs.lanes = container.read(documentDekLaneTransportProvider);
    inputs.registry = container.read(documentRegistryTransportProvider);
    inputs.ring = container.read(enrollmentRingTransportProvider);
    inputs.keychain = container.read(keychainKeyValueStoreProvider);
    inputs.requeue = container.read(changeRequeueProvider);
    const QString model = container.read(deviceModelNameProvider);
    QFuture<std::shared_ptr<const Sodium>> sodium = settledValueOf(container, sodiumProvider);
    QFuture<QString> deviceId = settledValueOf(container, enrollmentDeviceIdProvider);
    return thenOn(app(), sodium, [=](const std::shared_ptr<const Sodium>& library) mutable {
      return thenOn(app(), deviceId, [=](const QString& device) mutable {
        inputs.sodium = library;
        inputs.deviceId = device;
        std::shared_ptr<DocumentSyncEnableFlow> flow = documentSyncEnableFlowOver(std::move(inputs));
        const QString platform = QString::fromLatin1(kThisDesktopOs);
        QFuture<DocumentSyncEnableFlowResult> ran = rematerialize
                                                        ? flow->runRematerialize(consented, device, model, platform, userUid)
                                                        : flow->run(consented, device, model, platform, userUid);
        // The flow stays until its run has ended.
        return thenOn(app(), ran, [flow](const DocumentSyncEnableFlowResult& result) { return result; });
      });
    });
  }

  QFuture<PushRunResult> push(StateContainer& container, const QString& userUid) override {
    HeldAnchorKeySource anchors = heldAnchorKeysOf(container.read(anchorKeyStoreProvider));
    return thenOn(app(), heldService(container), [anchors, userUid](const HeldService& held) {
      return thenOn(app(),
                    pushWithTriage(held.manifests, *held.service, held.service->database(), userUid, anchors),
                    [held](const PushRunResult& result) { return result; });
    });
  }

  QFuture<PullCounts> pull(StateContainer& container, const QString& userUid) override {
    HeldAnchorKeySource anchors = heldAnchorKeysOf(container.read(anchorKeyStoreProvider));
    return thenOn(app(), heldService(container), [anchors, userUid](const HeldService& held) {
      return thenOn(app(),
                    pullWithHeldAnchor(held.manifests, *held.service, held.service->database(), userUid, anchors),
                    [held](const PullCounts& counts) { return counts; });
    });
  }

  QFuture<void> reconcileProtection(StateContainer& container) override {
    auto* const manager = dynamic_cast<DocumentManager*>(&container.controller(documentManagerProvider));
    if (manager == nullptr) return QtFuture::makeReadyFuture();
    return manager->reconcileProtectionForActiveDocument();
  }
};

}  // namespace

const ComputedProvider<std::shared_ptr<CloudSyncActions>> cloudSyncActionsProvider(
    QStringLiteral("cloudSyncActionsProvider"),
    [](Ref&) -> std::shared_ptr<CloudSyncActions> { return std::make_shared<ServiceSyncActions>(); });

}  // namespace pv
