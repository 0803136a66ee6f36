#include "cloud/blobs/capture_device_operations.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

// The services of one operation, built once libsodium and this device's id
// have loaded; they live until the operation's future has finished.
struct Services {
  QString deviceId;
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const CloudCapturePartitionGenesisService> genesis;
  std::shared_ptr<const CapturerGrantService> grants;

  [[nodiscard]] CaptureKeyRotation rotation() const {
    std::shared_ptr<const CloudCapturePartitionGenesisService> held = genesis;
    return [held](CaptureRotationRequest request) { return held->rotateCaptureKeyEscrowFirst(std::move(request)); };
  }
};

void ensureAlive(const std::weak_ptr<const void>& lifetime) {
  if (lifetime.expired()) throw StateError("the application's state has gone");
}

template <class R, class Use>
QFuture<R> withServices(StateContainer& container, Use use) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  return thenOn(app(), settledValueOf(container, sodiumProvider), [=](const std::shared_ptr<const Sodium>& sodium) {
    ensureAlive(lifetime);
    if (state->read(databaseProvider) == nullptr) throw StateError("no document is open");
    return thenOn(app(), settledValueOf(*state, enrollmentDeviceIdProvider), [=](const QString& deviceId) -> QFuture<R> {
      ensureAlive(lifetime);
      Services services{deviceId, sodium, captureGenesisServiceFor(sodium, *state), nullptr};
      services.grants = std::make_shared<const CapturerGrantService>(CapturerGrantService::Parts{
          .sodium = sodium,
          .grants = state->read(spkGrantTransportProvider),
          .anchorKeys = state->read(anchorKeyStoreProvider),
          .keychain = nullptr,
          .clock = std::make_shared<SystemClock>()});
      QFuture<R> done = use(services);
      return continueOn(app(), done, [services](const QFuture<R>& ended) { return ended.result(); });
    });
  });
}

}  // namespace

const ComputedProvider<CaptureDeviceOperations> captureDeviceOperationsProvider(
    u"captureDeviceOperationsProvider"_s, [](Ref&) {
      CaptureDeviceOperations operations;
      operations.prepare = [](StateContainer& container, const CaptureDocumentKey& key) {
        return withServices<CapturerApprovalPreparation>(container, [key](const Services& services) {
          return thenOn(app(), services.genesis->start(services.deviceId, key.documentUid, key.ownerUid),
                        [services](const CapturePartitionStartResult& started) {
                          return CapturerApprovalPreparation{started, services.deviceId, services.rotation()};
                        });
        });
      };
      operations.approve = [](StateContainer& container, const CapturerApprovalAsk& ask) {
        // The wizard's rotation is the one the list handed over.
        return withServices<CapturerApprovalResult>(container, [ask](const Services& services) {
          return services.grants->approve(ask.code, ask.deviceId, ask.documentUid, ask.typedWords, ask.label,
                                          ask.userUid, ask.partitionId, ask.rotate);
        });
      };
      operations.resumeApproval = [](StateContainer& container, const CapturePartitionKey& key,
                                     const PendingCaptureRotation& marker) {
        return withServices<CapturerApprovalResult>(container, [key, marker](const Services& services) {
          return services.grants->resumeApproval(services.deviceId, key.documentUid, marker, key.ownerUid,
                                                 key.partitionId, services.rotation());
        });
      };
      operations.revoke = [](StateContainer& container, const CapturePartitionKey& key, const QString& granteeUid,
                             const QString& captureDeviceId) {
        return withServices<CapturerRevokeResult>(container, [=](const Services& services) {
          return services.grants->revokeDeviceByKey(granteeUid, captureDeviceId, services.deviceId, key.documentUid,
                                                    key.ownerUid, key.partitionId, services.rotation());
        });
      };
      operations.resumeRevoke = [](StateContainer& container, const CapturePartitionKey& key,
                                   const PendingCaptureRotation& marker) {
        return withServices<CapturerRevokeResult>(container, [key, marker](const Services& services) {
          return services.grants->resumeRevoke(services.deviceId, key.documentUid, marker, key.ownerUid,
                                               key.partitionId, services.rotation());
        });
      };
      operations.removeUnlisted = [](StateContainer& container, const CapturePartitionKey& key,
                                     const UnlistedCapturer& device) {
        StateContainer* const state = &container;
        return withServices<CapturerRemoveResult>(container, [=](const Services& services) {
          const CapturerListReadOverride replacement = state->read(capturerListReadOverrideProvider);
          std::shared_ptr<const CloudCapturePartitionGenesisService> genesis = services.genesis;
          const QString deviceId = services.deviceId;
          CapturerListReader readList = [=] {
            return readCapturerList(replacement, *genesis, deviceId, key.documentUid, key.ownerUid);
          };
          return services.grants->removeUnlistedDevice(device.entry.granteeUid, device.captureDeviceId,
                                                       key.documentUid, key.ownerUid, key.partitionId, readList);
        });
      };
      operations.listGrants = [](StateContainer& container, const CapturePartitionKey& key) {
        std::shared_ptr<const SpkGrantTransport> transport = container.read(spkGrantTransportProvider);
        return thenOn(app(), transport->listGrants(key.documentUid, key.ownerUid, key.partitionId),
                      [transport](const QList<SpkGrantEntry>& entries) { return entries; });
      };
      return operations;
    });

}  // namespace pv
