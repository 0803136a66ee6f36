#include "cloud/keys/services/ring_devices_state.h"

#include <QCoreApplication>

#include <map>
#include <memory>

#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"

namespace pv {

namespace {

Family<QString, ControllerProvider<ReadCounter>> readsFamily(const QString& name) {
  return Family<QString, ControllerProvider<ReadCounter>>(
      name, [](const QString& uid) { return uid; },
      [name](const QString&) {
        return ControllerProvider<ReadCounter>(name, [] { return std::make_unique<ReadCounter>(); });
      });
}

const Family<QString, ControllerProvider<ReadCounter>> ringReadsProvider =
    readsFamily(QStringLiteral("ringDevicesReadsProvider"));

// The enrolment service once it is there, its failure as a failed future,
// or none while it loads.
template <class T, class Use>
std::optional<QFuture<T>> withEnrollmentService(Ref& ref, Use use) {
  const auto& enrollment = ref.watch(deviceEnrollmentServiceProvider);
  if (const AsyncError* failed = enrollment.errorOrNull()) return QtFuture::makeExceptionalFuture<T>(failed->error);
  const auto* service = enrollment.dataOrNull();
  if (service == nullptr) return std::nullopt;
  return use(*service);
}

}  // namespace

const Family<QString, ControllerProvider<ReadCounter>> trustedDeviceReadsProvider =
    readsFamily(QStringLiteral("trustedDeviceIdsReadsProvider"));

const Family<QString, FutureProvider<std::set<QString>>> trustedDeviceIdsProvider(
    QStringLiteral("trustedDeviceIdsProvider"), [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Ids = std::set<QString>;
      return FutureProvider<Ids>(
          QStringLiteral("trustedDeviceIdsProvider"),
          [userUid](Ref& ref) -> std::optional<QFuture<Ids>> {
            (void)ref.watch(trustedDeviceReadsProvider, userUid);
            return withEnrollmentService<Ids>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              // The service, which owns the registry, stays until the read ends.
              return thenOn(QCoreApplication::instance(), kept->registry()._readAll(userUid),
                            [kept](const std::map<QString, QByteArray>& trusted) {
                              Ids ids;
                              for (const auto& entry : trusted) ids.insert(entry.first);
                              return ids;
                            });
            });
          },
          Lifetime::whileWatched);
    });

const Family<QString, FutureProvider<std::vector<DeviceEnrollmentRecord>>> allRingDevicesProvider(
    QStringLiteral("allRingDevicesProvider"), [](const QString& uid) { return uid; }, [](const QString& userUid) {
      using Devices = std::vector<DeviceEnrollmentRecord>;
      return FutureProvider<Devices>(
          QStringLiteral("allRingDevicesProvider"),
          [userUid](Ref& ref) -> std::optional<QFuture<Devices>> {
            (void)ref.watch(ringReadsProvider, userUid);
            return withEnrollmentService<Devices>(ref, [&](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
              return thenOn(QCoreApplication::instance(), kept->ring().listDevices(userUid),
                            [kept](const Devices& listed) { return listed; });
            });
          },
          Lifetime::whileWatched);
    });

const Family<ActiveRingDevicesKey, FutureProvider<std::vector<DeviceEnrollmentRecord>>> activeRingDevicesProvider(
    QStringLiteral("activeRingDevicesProvider"),
    [](const ActiveRingDevicesKey& key) { return key.userUid + QLatin1Char('\n') + key.selfDeviceId; },
    [](const ActiveRingDevicesKey& key) {
      using Devices = std::vector<DeviceEnrollmentRecord>;
      return FutureProvider<Devices>(
          QStringLiteral("activeRingDevicesProvider"),
          [key](Ref& ref) -> std::optional<QFuture<Devices>> {
            const AsyncValue<Devices>& all = ref.watch(allRingDevicesProvider, key.userUid);
            if (const AsyncError* failed = all.errorOrNull()) {
              return QtFuture::makeExceptionalFuture<Devices>(failed->error);
            }
            const Devices* listed = all.dataOrNull();
            if (listed == nullptr) return std::nullopt;
            Devices active;
            for (const DeviceEnrollmentRecord& device : *listed) {
              if (device.status == QLatin1String("active") && device.deviceId != key.selfDeviceId) {
                active.push_back(device);
              }
            }
            return QtFuture::makeReadyFuture(std::move(active));
          },
          Lifetime::whileWatched);
    });

void refreshTrustedDeviceIds(StateContainer& container, const QString& userUid) {
  container.controller(trustedDeviceReadsProvider, userUid).next();
}

void refreshRingDevices(StateContainer& container, const QString& userUid) {
  container.controller(ringReadsProvider, userUid).next();
}

}  // namespace pv
