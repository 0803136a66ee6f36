#include "cloud/blobs/owner_device_removal_run.h"

#include <QCoreApplication>

#include <utility>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/owner_device_removal.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/sign_out_everywhere_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using Outcome = std::optional<OwnerDeviceRemovalResult>;

QObject* app() { return QCoreApplication::instance(); }

QFuture<OwnerDeviceRemovalResult> removalOver(StateContainer& reader, std::shared_ptr<const Sodium> sodium,
                                              std::shared_ptr<const DocumentManifestService> manifests,
                                              const QString& thisDeviceId, const QString& targetDeviceId,
                                              const QString& userUid) {
  OwnerDeviceRemovalOrchestrator::Parts parts;
  parts.genesis = captureGenesisServiceFor(sodium, reader);
  parts.sodium = std::move(sodium);
  parts.manifests = std::move(manifests);
  parts.partitionKeys = reader.read(capturePartitionKeyStoreProvider);
  parts.ownerDevices = reader.read(ownerDevicesTransportProvider);
  parts.partitions = reader.read(capturePartitionTransportProvider);
  parts.registry = reader.read(documentRegistryTransportProvider);
  parts.ring = reader.read(enrollmentRingTransportProvider);
  parts.keychain = reader.read(keychainKeyValueStoreProvider);
  parts.trusted = reader.read(documentManifestTrustedDeviceRegistryProvider);
  parts.deviceKeys = reader.read(deviceKeyStoreProvider);
  parts.anchorKeys = reader.read(anchorKeyStoreProvider);
  parts.removals = reader.read(removalKeyStoreProvider);
  auto orchestrator = std::make_shared<const OwnerDeviceRemovalOrchestrator>(std::move(parts));
  // The orchestrator stays until its run has ended.
  return continueOn(app(), orchestrator->removeDevice(targetDeviceId, thisDeviceId, userUid),
                    [orchestrator](const QFuture<OwnerDeviceRemovalResult>& ended) { return ended.result(); });
}

}  // namespace

QFuture<Outcome> runOwnerDeviceRemoval(StateContainer& reader, const QString& targetDeviceId, const QString& userUid,
                                       std::function<bool()> isActive) {
  StateContainer* const state = &reader;
  const std::weak_ptr<const void> lifetime = reader.lifetime();
  // False once the caller has stopped caring or the state has gone.
  const auto goOn = [isActive = std::move(isActive), lifetime] {
    if (lifetime.expired()) throw StateError("the application's state has gone");
    return !isActive || isActive();
  };
  return thenOn(app(), settledValueOf(reader, sodiumProvider), [=](const std::shared_ptr<const Sodium>& sodium) {
    if (!goOn()) return QtFuture::makeReadyFuture(Outcome());
    return thenOn(app(), settledValueOf(*state, documentManifestServiceProvider),
                  [=](const std::shared_ptr<const DocumentManifestService>& manifests) {
                    if (!goOn()) return QtFuture::makeReadyFuture(Outcome());
                    return thenOn(app(), settledValueOf(*state, enrollmentDeviceIdProvider),
                                  [=](const QString& thisDeviceId) {
                                    if (!goOn()) return QtFuture::makeReadyFuture(Outcome());
                                    return thenOn(app(),
                                                  removalOver(*state, sodium, manifests, thisDeviceId, targetDeviceId,
                                                              userUid),
                                                  [](const OwnerDeviceRemovalResult& result) { return Outcome(result); });
                                  });
                  });
  });
}

AppLostDeviceActions::AppLostDeviceActions(StateContainer& reader) : reader_(reader), lifetime_(reader.lifetime()) {}

QFuture<OwnerDeviceRemovalResult> AppLostDeviceActions::removeDevice(const QString& deviceId, const QString& userUid) {
  if (lifetime_.expired()) throw StateError("the application's state has gone");
  return thenOn(app(), runOwnerDeviceRemoval(reader_, deviceId, userUid), [](const Outcome& outcome) {
    return outcome.value_or(OwnerDeviceRemovalRefused{u"the removal did not run"_s});
  });
}

QFuture<void> AppLostDeviceActions::signOutEverywhere() {
  if (lifetime_.expired()) throw StateError("the application's state has gone");
  const std::shared_ptr<SignOutEverywhereTransport> transport = reader_.read(signOutEverywhereTransportProvider);
  return continueOn(app(), transport->signOutEverywhere(),
                    [transport](const QFuture<void>& ended) { rethrowIfFailed(ended); });
}

QFuture<void> AppLostDeviceActions::signOutHere() {
  if (lifetime_.expired()) throw StateError("the application's state has gone");
  const std::function<QFuture<void>()> signOut = signOutActionFor(reader_.read(signInActionsProvider));
  if (!signOut) throw StateError("no sign-out action is available on this build");
  return signOut();
}

Override appLostDeviceActionsOverride() {
  return Override::of(lostDeviceActionsProvider, ComputedProvider<std::shared_ptr<LostDeviceActions>>(
                                                     u"lostDeviceActionsProvider"_s, [](Ref& ref) {
                                                       return std::shared_ptr<LostDeviceActions>(
                                                           std::make_shared<AppLostDeviceActions>(ref.container()));
                                                     }));
}

}  // namespace pv
