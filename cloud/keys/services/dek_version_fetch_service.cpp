#include "cloud/keys/services/dek_version_fetch_service.h"

#include <QCoreApplication>

#include <map>
#include <utility>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"

namespace pv {

DekVersionFetchService::DekVersionFetchService(std::shared_ptr<const DeviceEnrollmentService> enrollment,
                                               std::shared_ptr<const SyncDekProvisioner> provisioner)
    : enrollment_(std::move(enrollment)), provisioner_(std::move(provisioner)) {}

QFuture<DekVersionFetchResult> DekVersionFetchService::fetchVersion(const QString& approverDeviceId,
                                                                    std::int64_t dekVersion,
                                                                    const QString& documentUid,
                                                                    const QString& thisDeviceId,
                                                                    const QString& userUid) const {
  QObject* const app = QCoreApplication::instance();
  const std::shared_ptr<const DeviceEnrollmentService> enrollment = enrollment_;
  const std::shared_ptr<const SyncDekProvisioner> provisioner = provisioner_;
  return thenOn(
      app, enrollment->registry()._readAll(userUid),
      [=](const std::map<QString, QByteArray>& trusted) -> QFuture<DekVersionFetchResult> {
        const auto approver = trusted.find(approverDeviceId);
        if (approver == trusted.end()) {
          return QtFuture::makeReadyFuture(DekVersionFetchResult(DekVersionFetchApproverNotVerified{approverDeviceId}));
        }
        return thenOn(app,
                      enrollment->claimAndAdoptDek(approverDeviceId, dekVersion, thisDeviceId, provisioner,
                                                   documentUid, approver->second, userUid),
                      [approverDeviceId](const HandedSecretKey& dek) -> DekVersionFetchResult {
                        if (dek) return DekVersionFetchSucceeded{};
                        return DekVersionFetchNoLaneYet{approverDeviceId};
                      });
      });
}

const Family<QString, FutureProvider<std::shared_ptr<const DekVersionFetchService>>> dekVersionFetchServiceProvider(
    QStringLiteral("dekVersionFetchServiceProvider"), [](const QString& documentUid) { return documentUid; },
    [](const QString& documentUid) {
      using Service = std::shared_ptr<const DekVersionFetchService>;
      return FutureProvider<Service>(
          QStringLiteral("dekVersionFetchServiceProvider"), [documentUid](Ref& ref) -> std::optional<QFuture<Service>> {
            const std::optional<QString> user = ref.watch(currentUserUidProvider);
            if (!user) {
              return QtFuture::makeExceptionalFuture<Service>(
                  std::make_exception_ptr(StateError("dekVersionFetchServiceProvider read while signed out")));
            }
            const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
            if (const AsyncError* failed = sodium.errorOrNull()) {
              return QtFuture::makeExceptionalFuture<Service>(failed->error);
            }
            const std::shared_ptr<const Sodium>* library = sodium.dataOrNull();
            if (library == nullptr) return std::nullopt;
            const AsyncValue<std::shared_ptr<const DeviceEnrollmentService>>& enrollment =
                ref.watch(deviceEnrollmentServiceProvider);
            if (const AsyncError* failed = enrollment.errorOrNull()) {
              return QtFuture::makeExceptionalFuture<Service>(failed->error);
            }
            const std::shared_ptr<const DeviceEnrollmentService>* service = enrollment.dataOrNull();
            if (service == nullptr) return std::nullopt;
            auto provisioner = std::make_shared<const SyncDekProvisioner>(*user, documentUid, *library,
                                                                          ref.watch(keychainKeyValueStoreProvider));
            return QtFuture::makeReadyFuture<Service>(std::make_shared<const DekVersionFetchService>(*service, provisioner));
          });
    });

}  // namespace pv
