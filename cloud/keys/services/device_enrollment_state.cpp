#include "cloud/keys/services/device_enrollment_state.h"

#include <QFile>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/pairing_resume_store.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "cloud/store/firestore_access.h"
#include "core/error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {

namespace {

IdTokenGetter tokenOf(Ref& ref) {
  std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
  return [auth]() -> QFuture<std::optional<QString>> {
    if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
    return auth->freshIdToken();
  };
}

// A failure to read counts as no model.
std::optional<QString> usableModelOf(Ref& ref) {
  try {
    return usableDeviceModelName(ref.watch(deviceModelReaderProvider)());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class KeychainEnrollmentDeviceIds final : public EnrollmentDeviceIds {
 public:
  explicit KeychainEnrollmentDeviceIds(std::shared_ptr<const DeviceKeyStore> devices) : devices_(std::move(devices)) {}
  [[nodiscard]] QFuture<QString> deviceIdFor(const QString& uid) override { return devices_->ensureDeviceId(uid); }

 private:
  std::shared_ptr<const DeviceKeyStore> devices_;
};

}  // namespace

DeviceModelReader dmiProductNameReader(const QString& path) {
  return [path]() -> std::optional<QString> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw Error("could not read the model name from " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    // A product name is one short line; anything past it is not the name.
    const QString text = QString::fromUtf8(file.read(256)).section(QLatin1Char('\n'), 0, 0);
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
  };
}

const ComputedProvider<std::shared_ptr<const EnrollmentRingTransport>> enrollmentRingTransportProvider(
    QStringLiteral("enrollmentRingTransportProvider"), [](Ref& ref) -> std::shared_ptr<const EnrollmentRingTransport> {
      return enrollmentRingTransportFor(ref.watch(firestoreAccessProvider), tokenOf(ref));
    });

const ComputedProvider<std::shared_ptr<const AccountEscrowTransport>> accountEscrowTransportProvider(
    QStringLiteral("accountEscrowTransportProvider"), [](Ref& ref) -> std::shared_ptr<const AccountEscrowTransport> {
      return accountEscrowTransportFor(ref.watch(firestoreAccessProvider), tokenOf(ref));
    });

const ComputedProvider<std::shared_ptr<const RecoveryAnchorTransport>> recoveryAnchorTransportProvider(
    QStringLiteral("recoveryAnchorTransportProvider"), [](Ref& ref) -> std::shared_ptr<const RecoveryAnchorTransport> {
      return recoveryAnchorTransportFor(ref.watch(firestoreAccessProvider), tokenOf(ref));
    });

const ComputedProvider<std::shared_ptr<const DocumentDekLaneTransport>> documentDekLaneTransportProvider(
    QStringLiteral("documentDekLaneTransportProvider"),
    [](Ref& ref) -> std::shared_ptr<const DocumentDekLaneTransport> {
      return documentDekLaneTransportFor(ref.watch(firestoreAccessProvider), tokenOf(ref));
    });

const ComputedProvider<std::shared_ptr<const DocumentRegistryTransport>> documentRegistryTransportProvider(
    QStringLiteral("documentRegistryTransportProvider"),
    [](Ref& ref) -> std::shared_ptr<const DocumentRegistryTransport> {
      return documentRegistryTransportFor(ref.watch(firestoreAccessProvider), tokenOf(ref));
    });

const FutureProvider<std::shared_ptr<const DeviceEnrollmentService>> deviceEnrollmentServiceProvider(
    QStringLiteral("deviceEnrollmentServiceProvider"),
    [](Ref& ref) -> std::optional<QFuture<std::shared_ptr<const DeviceEnrollmentService>>> {
      using Service = std::shared_ptr<const DeviceEnrollmentService>;
      const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
      if (const AsyncError* failed = sodium.errorOrNull()) return QtFuture::makeExceptionalFuture<Service>(failed->error);
      const std::shared_ptr<const Sodium>* library = sodium.dataOrNull();
      if (library == nullptr) return std::nullopt;
      DeviceEnrollmentService::Parts parts;
      parts.sodium = *library;
      parts.ring = ref.watch(enrollmentRingTransportProvider);
      parts.escrow = ref.watch(accountEscrowTransportProvider);
      parts.lanes = ref.watch(documentDekLaneTransportProvider);
      parts.keychain = ref.watch(keychainKeyValueStoreProvider);
      parts.pairing = std::make_shared<const PairingResumeStore>(parts.keychain);
      return QtFuture::makeReadyFuture<Service>(std::make_shared<const DeviceEnrollmentService>(std::move(parts)));
    });

const ComputedProvider<DeviceModelReader> deviceModelReaderProvider(
    QStringLiteral("deviceModelReaderProvider"), [](Ref&) { return dmiProductNameReader(); });

const ComputedProvider<QString> deviceModelNameProvider(
    QStringLiteral("deviceModelNameProvider"),
    [](Ref& ref) { return usableModelOf(ref).value_or(QString::fromUtf16(kThisComputerSystemName)); });

const ComputedProvider<RingThisDevice> thisDeviceBadgeProvider(QStringLiteral("thisDeviceBadgeProvider"), [](Ref& ref) {
  const std::optional<QString> model = usableModelOf(ref);
  return RingThisDevice{ringDeviceKindFor(model, QString::fromUtf16(kThisComputerSystemName)), model};
});

Override keychainEnrollmentDeviceIdsOverride() {
  return Override::of(enrollmentDeviceIdsProvider,
                      ComputedProvider<std::shared_ptr<EnrollmentDeviceIds>>(
                          QStringLiteral("enrollmentDeviceIdsProvider"), [](Ref& ref) -> std::shared_ptr<EnrollmentDeviceIds> {
                            return std::make_shared<KeychainEnrollmentDeviceIds>(
                                std::make_shared<const DeviceKeyStore>(ref.watch(keychainKeyValueStoreProvider)));
                          }));
}

}  // namespace pv
