// The state graph's values of device enrolment: the ring, escrow, DEK lane
// and document registry transports selected for the access (recomputed when
// it changes), the enrolment service over them once libsodium has loaded,
// this computer's model name and badge, and the binding of the protection
// offer's enrolment ids to the device key store. Declarations only.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/keys/ring/ring_device_names.h"

namespace pv {

template <class T>
class FutureProvider;

class AccountEscrowTransport;
class DeviceEnrollmentService;
class DocumentDekLaneTransport;
class DocumentRegistryTransport;
class EnrollmentRingTransport;
class RecoveryAnchorTransport;

// The computer's model name as the platform reports it, none when it
// reports none; fails when it cannot be read.
using DeviceModelReader = std::function<std::optional<QString>()>;

// The DMI product name of this computer ("/sys/class/dmi/id/product_name").
[[nodiscard]] DeviceModelReader dmiProductNameReader(const QString& path = QStringLiteral("/sys/class/dmi/id/product_name"));

extern const ComputedProvider<std::shared_ptr<const EnrollmentRingTransport>> enrollmentRingTransportProvider;
extern const ComputedProvider<std::shared_ptr<const AccountEscrowTransport>> accountEscrowTransportProvider;
extern const ComputedProvider<std::shared_ptr<const DocumentDekLaneTransport>> documentDekLaneTransportProvider;
// The account's document registry, for turning sync on and the manifests.
extern const ComputedProvider<std::shared_ptr<const DocumentRegistryTransport>> documentRegistryTransportProvider;
// The account's anchor beacons, for the recovery and the re-anchor.
extern const ComputedProvider<std::shared_ptr<const RecoveryAnchorTransport>> recoveryAnchorTransportProvider;
extern const FutureProvider<std::shared_ptr<const DeviceEnrollmentService>> deviceEnrollmentServiceProvider;

extern const ComputedProvider<DeviceModelReader> deviceModelReaderProvider;
// The usable model name, else "Linux" (also when reading fails).
extern const ComputedProvider<QString> deviceModelNameProvider;
extern const ComputedProvider<RingThisDevice> thisDeviceBadgeProvider;

// enrollmentDeviceIdsProvider as this device's id in the device key store
// over the shared keychain store, for start-up.
[[nodiscard]] Override keychainEnrollmentDeviceIdsOverride();

}  // namespace pv
