#include "cloud/sync/live/documents_floor.h"

#include <QCoreApplication>

#include <memory>

#include "app/state/read_counter.h"
#include "app/state/state_container.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {

namespace {

const Family<QString, ControllerProvider<ReadCounter>> floorReadsProvider(
    QStringLiteral("documentsFloorReadsProvider"), [](const QString& uid) { return uid; },
    [](const QString&) {
      return ControllerProvider<ReadCounter>(QStringLiteral("documentsFloorReadsProvider"),
                                            [] { return std::make_unique<ReadCounter>(); });
    });

}  // namespace

const Family<QString, FutureProvider<DocumentsFloorDisplayState>> documentsFloorProvider(
    QStringLiteral("documentsFloorProvider"), [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using State = DocumentsFloorDisplayState;
      return FutureProvider<State>(
          QStringLiteral("documentsFloorProvider"), [userUid](Ref& ref) -> std::optional<QFuture<State>> {
            (void)ref.watch(floorReadsProvider, userUid);
            const auto& manifests = ref.watch(documentManifestServiceProvider);
            const auto& deviceId = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* failed = manifests.errorOrNull()) {
              return QtFuture::makeExceptionalFuture<State>(failed->error);
            }
            if (const AsyncError* failed = deviceId.errorOrNull()) {
              return QtFuture::makeExceptionalFuture<State>(failed->error);
            }
            const auto* service = manifests.dataOrNull();
            const QString* device = deviceId.dataOrNull();
            if (service == nullptr || device == nullptr) return std::nullopt;
            std::shared_ptr<const DocumentManifestService> kept = *service;
            // The service stays alive until the floor is known.
            return continueOn(QCoreApplication::instance(),
                              computeDocumentsFloorDisplayState(*kept, *device, userUid),
                              [kept](const QFuture<State>& done) { return done.result(); });
          });
    });

const Family<QString, FutureProvider<DocumentsFloorDisplayState>>& myDocumentsFloorProvider = documentsFloorProvider;

void refreshDocumentsFloor(StateContainer& container, const QString& userUid) {
  container.controller(floorReadsProvider, userUid).next();
}

}  // namespace pv
