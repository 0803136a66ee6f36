#include "cloud/flows/devices/approve_device_flow.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <utility>

#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/flows/devices/device_flow_state.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

QObject* flowApp() { return QCoreApplication::instance(); }

// One approval's steps over the state it read when it started.
class ApproveDeviceRun final : public std::enable_shared_from_this<ApproveDeviceRun> {
 public:
  ApproveDeviceRun(StateContainer& container, ApproveDeviceRequest request)
      : state_(&container),
        lifetime_(container.lifetime()),
        request_(std::move(request)),
        reporter_(container.read(crashReporterProvider)),
        observe_(container.read(devicesSecretKeyObserverProvider)),
        store_(container.read(accountKeyStoreProvider)) {
    request_.typedWords = request_.typedWords.trimmed();
  }

  QFuture<ApproveDeviceOutcome> start() {
    auto self = shared_from_this();
    QFuture<QString> deviceId = settledValueOf(*state_, enrollmentDeviceIdProvider);
    QFuture<std::optional<DeviceApprovalResult>> asked =
        thenOn(flowApp(), settledValueOf(*state_, deviceEnrollmentServiceProvider),
               [self, deviceId](const std::shared_ptr<const DeviceEnrollmentService>& service) {
                 self->service_ = service;
                 return thenOn(flowApp(), deviceId, [self](const QString& id) { return self->readKey(id); });
               });
    return continueOn(flowApp(), asked, [self](const QFuture<std::optional<DeviceApprovalResult>>& ended) {
      return self->outcomeOf(ended);
    });
  }

 private:
  [[nodiscard]] bool gone() const { return lifetime_.expired(); }

  QFuture<std::optional<DeviceApprovalResult>> readKey(const QString& thisDeviceId) {
    thisDeviceId_ = thisDeviceId;
    auto self = shared_from_this();
    return thenOn(flowApp(), store_->read(request_.userUid),
                  [self](SharedAccountKeyRecord record) { return self->approveWith(std::move(record)); });
  }

  QFuture<std::optional<DeviceApprovalResult>> approveWith(SharedAccountKeyRecord record) {
    if (record == nullptr || gone()) return QtFuture::makeReadyFuture(std::optional<DeviceApprovalResult>());
    const std::int64_t version = record->accountKeyVersion;
    std::shared_ptr<SecretBytes> secret;
    try {
      secret = std::make_shared<SecretBytes>(SecretBytes::copyOf(record->secretKey.view()));
    } catch (...) {
      record.reset();
      throw;
    }
    // The keychain's record goes now; the copy is the service's to wipe.
    record.reset();
    if (observe_) observe_(secret);
    QFuture<DeviceApprovalResult> asked;
    try {
      asked = service_->approve(version, secret, thisDeviceId_, request_.targetDeviceId, request_.typedWords,
                                request_.userUid);
    } catch (...) {
      secret->wipe();
      throw;
    }
    auto self = shared_from_this();
    return thenOn(flowApp(), asked, [self, secret](DeviceApprovalResult result) {
      secret->wipe();
      if (result != DeviceApprovalResult::success || self->gone()) {
        return QtFuture::makeReadyFuture(std::optional<DeviceApprovalResult>(result));
      }
      return self->publishAfter(result);
    });
  }

  // The approval manifest and the refreshes of a successful approval.
  QFuture<std::optional<DeviceApprovalResult>> publishAfter(DeviceApprovalResult result) {
    QFuture<std::optional<ApprovalManifestOutcome>> published;
    try {
      StateContainer& c = *state_;
      const std::shared_ptr<const AnchorKeyStore> anchors = c.read(anchorKeyStoreProvider);
      const std::shared_ptr<const DeviceKeyStore> deviceKeys = c.read(deviceKeyStoreProvider);
      StateContainer* const state = state_;
      const QString uid = request_.userUid;
      published = thenOn(flowApp(), settledValueOf(c, sodiumProvider),
                         [=](const std::shared_ptr<const Sodium>& sodium) {
                           return publishManifestAfterApproval(
                               anchors, deviceKeys,
                               [state] { return settledValueOf(*state, documentManifestServiceProvider); }, sodium,
                               uid);
                         });
    } catch (...) {
      published = QtFuture::makeExceptionalFuture<std::optional<ApprovalManifestOutcome>>(std::current_exception());
    }
    auto self = shared_from_this();
    return continueOn(flowApp(), published, [self, result](const QFuture<std::optional<ApprovalManifestOutcome>>& ended) {
      if (std::exception_ptr error = failureOf(ended)) {
        recordErrorUnder(self->reporter_, error, QStringLiteral("approvalManifestPublish"));
      }
      if (!self->gone()) {
        // The pending list follows the ring's listing.
        refreshRingDevices(*self->state_, self->request_.userUid);
        refreshTrustedDeviceIds(*self->state_, self->request_.userUid);
      }
      return std::optional<DeviceApprovalResult>(result);
    });
  }

  ApproveDeviceOutcome outcomeOf(const QFuture<std::optional<DeviceApprovalResult>>& ended) const {
    if (std::exception_ptr error = failureOf(ended)) {
      recordErrorUnder(reporter_, error, QStringLiteral("approveDeviceConfirm"));
      return ApprovalFailed{error};
    }
    if (!holdsValue(ended) || !ended.result()) return ApprovalWithoutKey{};
    return ApprovalAnswered{*ended.result()};
  }

  StateContainer* state_;
  std::weak_ptr<const void> lifetime_;
  ApproveDeviceRequest request_;
  std::shared_ptr<CrashReporter> reporter_;
  SecretKeyObserver observe_;
  std::shared_ptr<const AccountKeyStore> store_;
  std::shared_ptr<const DeviceEnrollmentService> service_;
  QString thisDeviceId_;
};

}  // namespace

QFuture<ApproveDeviceOutcome> approveDevice(StateContainer& container, ApproveDeviceRequest request) {
  return std::make_shared<ApproveDeviceRun>(container, std::move(request))->start();
}

}  // namespace pv
