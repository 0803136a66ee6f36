#include "cloud/flows/capture/owner_devices_state.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* app() { return QCoreApplication::instance(); }

const Family<CapturePartitionKey, ControllerProvider<ReadCounter>> ownerDevicesReadsProvider(
    u"ownerDevicesReadsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey&) {
      return ControllerProvider<ReadCounter>(u"ownerDevicesReadsProvider"_s,
                                                   [] { return std::make_unique<ReadCounter>(); });
    });

struct Labelling {
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::optional<QString> email;
  QString ownerUid;
  QList<OwnerDeviceMarker> markers;
  OwnerDeviceRows rows;
};

// Looks up the markers from `next` on, one after another.
QFuture<OwnerDeviceRows> labelFrom(std::shared_ptr<Labelling> work, qsizetype next) {
  if (next >= work->markers.size()) return QtFuture::makeReadyFuture<OwnerDeviceRows>(OwnerDeviceRows(work->rows));
  const OwnerDeviceMarker marker = work->markers[next];
  return thenOn(app(), work->ring->fetchDevice(marker.deviceId, work->ownerUid),
                [work, next, marker](const std::optional<DeviceEnrollmentRecord>& record) {
                  if (!record || record->status != u"revoked"_s) {
                    const QString label =
                        humanDevicePairLabel(work->email, marker.deviceId, record ? record->model : u"that device"_s,
                                             record ? record->name : std::nullopt);
                    work->rows.push_back({label, marker});
                  }
                  return labelFrom(work, next + 1);
                });
}

}  // namespace

const Family<CapturePartitionKey, FutureProvider<OwnerDeviceRows>> ownerDevicesProvider(
    u"ownerDevicesProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return FutureProvider<OwnerDeviceRows>(
          u"ownerDevicesProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<OwnerDeviceRows>> {
            (void)ref.watch(ownerDevicesReadsProvider, key);
            try {
              std::shared_ptr<const OwnerDevicesTransport> transport = ref.watch(ownerDevicesTransportProvider);
              auto work = std::make_shared<Labelling>();
              work->ring = ref.watch(enrollmentRingTransportProvider);
              work->email = ref.watch(currentUserEmailProvider);
              work->ownerUid = key.ownerUid;
              if (!transport) throw StateError("no owner-devices transport");
              return thenOn(app(), transport->listOwnerDevices(key.documentUid, key.ownerUid, key.partitionId),
                            [work, transport](const QList<OwnerDeviceMarker>& markers) {
                              if (!markers.isEmpty() && !work->ring) throw StateError("no device ring transport");
                              work->markers = markers;
                              return labelFrom(work, 0);
                            });
            } catch (...) {
              return QtFuture::makeExceptionalFuture<OwnerDeviceRows>(std::current_exception());
            }
          },
          Lifetime::whileWatched);
    });

void refreshOwnerDevices(StateContainer& container, const CapturePartitionKey& key) {
  container.controller(ownerDevicesReadsProvider, key).next();
}

}  // namespace pv
