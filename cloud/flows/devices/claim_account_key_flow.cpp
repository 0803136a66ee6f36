#include "cloud/flows/devices/claim_account_key_flow.h"

#include <QCoreApplication>

#include <memory>
#include <utility>
#include <vector>

#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/devices/device_flow_state.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

QObject* flowApp() { return QCoreApplication::instance(); }

using Outcome = ClaimAccountKeyOutcome;

QFuture<Outcome> ready(Outcome outcome) { return QtFuture::makeReadyFuture(std::move(outcome)); }
QFuture<Outcome> refused(ClaimRefusal why) { return ready(ClaimRefused{why}); }

// The future's value once `spent` has run, whatever the outcome.
template <class T, class Spent>
QFuture<T> afterSpending(QFuture<T> future, Spent spent) {
  return continueOn(flowApp(), future, [spent](const QFuture<T>& done) -> T {
    spent();
    if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
    return done.result();
  });
}

// One claim's steps over the state it read when it started.
class ClaimRun final : public std::enable_shared_from_this<ClaimRun> {
 public:
  ClaimRun(StateContainer& container, ClaimAccountKeyRequest request, std::function<void()> heldKeyChanged)
      : state_(&container),
        lifetime_(container.lifetime()),
        request_(std::move(request)),
        heldKeyChanged_(std::move(heldKeyChanged)),
        reporter_(container.read(crashReporterProvider)),
        observe_(container.read(devicesSecretKeyObserverProvider)) {
    request_.words = request_.words.trimmed();
    request_.escrowCode = request_.escrowCode.trimmed();
  }

  QFuture<Outcome> start() {
    auto self = shared_from_this();
    QFuture<Outcome> ran;
    try {
      QFuture<QString> deviceId = settledValueOf(*state_, enrollmentDeviceIdProvider);
      ran = thenOn(flowApp(), settledValueOf(*state_, deviceEnrollmentServiceProvider),
                   [self, deviceId](const std::shared_ptr<const DeviceEnrollmentService>& service) {
                     self->service_ = service;
                     return thenOn(flowApp(), deviceId, [self](const QString& id) { return self->holdApprover(id); });
                   });
    } catch (...) {
      ran = QtFuture::makeExceptionalFuture<Outcome>(std::current_exception());
    }
    return continueOn(flowApp(), ran, [self](const QFuture<Outcome>& ended) -> Outcome {
      if (std::exception_ptr error = failureOf(ended)) {
        recordErrorUnder(self->reporter_, error, QStringLiteral("claimAccountKeyVerify"));
        return ClaimFailed{error};
      }
      return holdsValue(ended) ? ended.result() : Outcome(ClaimRefused{ClaimRefusal::notVerified});
    });
  }

 private:
  [[nodiscard]] bool gone() const { return lifetime_.expired(); }

  QFuture<Outcome> holdApprover(const QString& thisDeviceId) {
    thisDeviceId_ = thisDeviceId;
    if (!request_.approverDeviceId || request_.words.isEmpty()) return refused(ClaimRefusal::noApproverOrWords);
    auto self = shared_from_this();
    return thenOn(flowApp(), service_->holdApproverCandidate(*request_.approverDeviceId, request_.words, request_.userUid),
                  [self](const std::optional<ApproverCandidate>& candidate) {
                    if (!candidate) return refused(ClaimRefusal::wordsMismatch);
                    self->candidate_ = *candidate;
                    return self->checkEscrowCode();
                  });
  }

  QFuture<Outcome> checkEscrowCode() {
    auto self = shared_from_this();
    return thenOn(flowApp(), service_->adoptEscrowPublicKeyIfCodeMatches(request_.escrowCode, request_.userUid),
                  [self](const std::optional<AccountEscrowPublicKeyWire>& escrowKey) {
                    if (!escrowKey) return refused(ClaimRefusal::escrowCodeMismatch);
                    self->escrowKey_ = *escrowKey;
                    return self->checkFloor();
                  });
  }

  // A floor above the cloud's newest document list would be seeded and end
  // the next pull in an alarm; it is refused before anything is written.
  QFuture<Outcome> checkFloor() {
    if (gone()) return refused(ClaimRefusal::notVerified);
    const std::shared_ptr<const DocumentRegistryTransport> registry = state_->read(documentRegistryTransportProvider);
    auto self = shared_from_this();
    return thenOn(flowApp(), registry->fetchHighestManifestVersionNumber(request_.userUid),
                  [self, registry](const std::optional<std::int64_t>& newest) {
                    if (self->request_.floor > newest.value_or(0)) return refused(ClaimRefusal::floorAboveCloud);
                    return self->openDelivery();
                  });
  }

  QFuture<Outcome> openDelivery() {
    auto self = shared_from_this();
    return thenOn(flowApp(), service_->claimFromCandidate(*escrowKey_, *candidate_),
                  [self](const std::optional<CandidateClaimResult>& claimed) {
                    if (!claimed) return refused(ClaimRefusal::noDeliveryYet);
                    if (const auto* other = std::get_if<CandidateApproverMismatch>(&*claimed)) {
                      return self->nameApprover(other->approverDeviceId);
                    }
                    if (const auto* promoted = std::get_if<CandidatePromoted>(&*claimed)) {
                      return self->storeKey(*promoted);
                    }
                    return refused(ClaimRefusal::notVerified);
                  });
  }

  // A failed listing gives the plain refusal, unreported.
  QFuture<Outcome> nameApprover(const QString& named) {
    if (named.isEmpty()) return refused(ClaimRefusal::notVerified);
    QFuture<Outcome> found =
        thenOn(flowApp(), service_->ring().listDevices(request_.userUid),
               [named](const std::vector<DeviceEnrollmentRecord>& devices) -> Outcome {
                 for (const DeviceEnrollmentRecord& record : devices) {
                   if (record.deviceId == named && record.status == QLatin1String("active")) {
                     return ClaimNamesOtherApprover{ringDevicePickerLabel(record.deviceId, record.model, record.name)};
                   }
                 }
                 return ClaimRefused{ClaimRefusal::notVerified};
               });
    return continueOn(flowApp(), found, [](const QFuture<Outcome>& done) {
      return holdsValue(done) ? done.result() : Outcome(ClaimRefused{ClaimRefusal::notVerified});
    });
  }

  QFuture<Outcome> storeKey(const CandidatePromoted& promoted) {
    const HandedSecretKey secret = promoted.accountSecretKey;
    if (observe_ && secret != nullptr) observe_(secret);
    if (secret == nullptr || gone()) {
      if (secret != nullptr) secret->wipe();
      return refused(ClaimRefusal::notVerified);
    }
    QFuture<bool> written;
    try {
      written = state_->read(accountKeyStoreProvider)
                    ->write(promoted.accountKeyVersion, request_.userUid, escrowKey_->escrowPublicKey, *secret);
    } catch (...) {
      secret->wipe();
      throw;
    }
    auto self = shared_from_this();
    return thenOn(flowApp(), afterSpending(written, [secret] { secret->wipe(); }), [self](bool stored) {
      if (self->gone()) return refused(ClaimRefusal::notVerified);
      if (!stored) {
        if (self->heldKeyChanged_) self->heldKeyChanged_();
        return refused(ClaimRefusal::notVerified);
      }
      return self->seedFloor();
    });
  }

  QFuture<Outcome> seedFloor() {
    auto self = shared_from_this();
    return thenOn(flowApp(), state_->read(documentManifestFloorStoreProvider)->seedVersion(request_.userUid, request_.floor),
                  [self] { return self->collectAnchorKey(); });
  }

  // Any outcome but a delivered anchor key is passed over.
  QFuture<Outcome> collectAnchorKey() {
    auto self = shared_from_this();
    return thenOn(flowApp(), service_->claimAnchorKey(thisDeviceId_, request_.userUid),
                  [self](const std::optional<AnchorKeyClaimResult>& anchor) {
                    QFuture<bool> anchorWritten = QtFuture::makeReadyFuture(true);
                    const auto* got = anchor ? std::get_if<AnchorKeyClaimed>(&*anchor) : nullptr;
                    if (got != nullptr && got->anchorKey != nullptr) {
                      const HandedSecretKey key = got->anchorKey;
                      if (self->observe_) self->observe_(key);
                      if (self->gone()) {
                        key->wipe();
                      } else {
                        try {
                          anchorWritten =
                              afterSpending(self->state_->read(anchorKeyStoreProvider)
                                                ->write(self->request_.userUid, *key, got->keyVersion),
                                            [key] { key->wipe(); });
                        } catch (...) {
                          key->wipe();
                          throw;
                        }
                      }
                    }
                    return thenOn(flowApp(), anchorWritten, [self](bool) -> Outcome {
                      self->refreshAfter();
                      return ClaimSucceeded{};
                    });
                  });
  }

  void refreshAfter() {
    if (gone()) return;
    if (heldKeyChanged_) heldKeyChanged_();
    refreshDocumentsFloor(*state_, request_.userUid);
    refreshTrustedDeviceIds(*state_, request_.userUid);
  }

  StateContainer* state_;
  std::weak_ptr<const void> lifetime_;
  ClaimAccountKeyRequest request_;
  std::function<void()> heldKeyChanged_;
  std::shared_ptr<CrashReporter> reporter_;
  SecretKeyObserver observe_;
  std::shared_ptr<const DeviceEnrollmentService> service_;
  QString thisDeviceId_;
  std::optional<ApproverCandidate> candidate_;
  std::optional<AccountEscrowPublicKeyWire> escrowKey_;
};

}  // namespace

QFuture<ClaimAccountKeyOutcome> claimAccountKey(StateContainer& container, ClaimAccountKeyRequest request,
                                                std::function<void()> heldKeyChanged) {
  return std::make_shared<ClaimRun>(container, std::move(request), std::move(heldKeyChanged))->start();
}

}  // namespace pv
