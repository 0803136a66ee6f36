#include "cloud/blobs/capturer_grant_service.h"

#include <QCoreApplication>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

#include "cloud/blobs/capturer_grant_request.h"
#include "cloud/blobs/capturer_list_plan.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/uid.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using Parts = CapturerGrantService::Parts;
using SharedParts = std::shared_ptr<const Parts>;
using Outcome = CaptureRotationOutcome;
using SharedRequest = std::shared_ptr<const OrderedJson>;

QObject* app() { return QCoreApplication::instance(); }

// Raised inside planning, before anything is minted, and turned into a
// result by the caller.
enum class PlanAbort { nameTaken, capReached, nothingToResume, alreadyGone };
class PlanAborted : public std::exception {
 public:
  explicit PlanAborted(PlanAbort kind) : kind_(kind) {}
  [[nodiscard]] PlanAbort kind() const { return kind_; }
  [[nodiscard]] const char* what() const noexcept override { return "capture device planning stopped"; }

 private:
  PlanAbort kind_;
};

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

template <class T>
QFuture<T> failed(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

QStringList uidsOf(const QList<SpkGrantDeviceRef>& refs) {
  QStringList uids;
  for (const SpkGrantDeviceRef& ref : refs) {
    if (!uids.contains(ref.granteeUid)) uids.append(ref.granteeUid);
  }
  return uids;
}

// What one change shares between the rotation's callbacks.
struct Change {
  SharedParts parts;
  CapturerPlanScope scope;
  std::optional<CapturerListPlan> plan;
  QStringList additionallyRevoked;
  QStringList offeredAgain;
};

QFuture<QList<SpkEscrowGrantee>> planOf(const std::shared_ptr<Change>& change, const QList<SpkEscrowGrantee>& head,
                                        CapturerPlanSubject subject) {
  const CapturerPlanScope& scope = change->scope;
  QFuture<QList<SpkGrantEntry>> listed =
      change->parts->grants->listGrants(scope.documentUid, scope.userUid, scope.partitionId);
  return thenOn(app(), listed, [change, head, subject = std::move(subject)](const QList<SpkGrantEntry>& grants) {
    return thenOn(
        app(), change->parts->anchorKeys->read(change->scope.userUid),
        [change, head, subject, grants](const SharedAnchorKeyRecord& anchor) {
          const CapturerPlanOutcome outcome =
              planCapturerList(*change->parts->sodium, change->scope, grants, head, anchor.get(), subject);
          if (const auto* stop = std::get_if<CapturerPlanStop>(&outcome)) {
            throw PlanAborted(*stop == CapturerPlanStop::capReached ? PlanAbort::capReached : PlanAbort::alreadyGone);
          }
          change->plan = std::get<CapturerListPlan>(outcome);
          return change->plan->newGrantees;
        });
  });
}

struct Submission {
  bool committed = false;
  QStringList additionallyRevoked;
  QStringList offeredAgain;
};

// Revokes and reissues in one call, then creates the approved grant.
QFuture<Submission> submitPersisted(const SharedParts& parts, const CapturerPlanScope& scope, const OrderedJson& json) {
  CapturerGrantRequest request;
  try {
    request = readCapturerGrantRequest(json);
  } catch (...) {
    return failed<Submission>(std::current_exception());
  }
  auto shared = std::make_shared<const CapturerGrantRequest>(std::move(request));
  const Submission done{true, uidsOf(shared->additionalRevokeDevices), uidsOf(shared->offeredAgain)};
  std::set<QString> accounts;
  if (shared->revokeUid && !shared->revokeDeviceId) accounts.insert(*shared->revokeUid);
  QList<SpkGrantDeviceRef> devices = shared->revokeServedDocs.value_or(QList<SpkGrantDeviceRef>{});
  devices.append(shared->additionalRevokeDevices);

  // Only device grants that still exist are revoked.
  QFuture<std::set<SpkGrantDeviceRef>> existing =
      devices.isEmpty() ? ready(std::set<SpkGrantDeviceRef>{})
                        : thenOn(app(), parts->grants->listGrants(scope.documentUid, scope.userUid, scope.partitionId),
                                 [devices](const QList<SpkGrantEntry>& grants) {
                                   std::set<SpkGrantDeviceRef> stored;
                                   for (const SpkGrantEntry& entry : grants)
                                     stored.insert({entry.granteeUid, entry.captureDeviceId});
                                   std::set<SpkGrantDeviceRef> kept;
                                   for (const SpkGrantDeviceRef& ref : devices) {
                                     if (stored.contains(ref)) kept.insert(ref);
                                   }
                                   return kept;
                                 });
  QFuture<bool> revoked =
      thenOn(app(), existing, [parts, scope, shared, accounts](const std::set<SpkGrantDeviceRef>& kept) {
        if (accounts.empty() && kept.empty() && shared->reissuedGrants.isEmpty()) return ready(true);
        return thenOn(app(),
                      parts->grants->revokeAndReissue(scope.documentUid, scope.userUid, scope.partitionId,
                                                      shared->reissuedGrants, accounts, kept),
                      [](SpkGrantRevokeResult result) { return result == SpkGrantRevokeResult::committed; });
      });
  return thenOn(app(), revoked, [parts, scope, shared, done](bool committed) -> QFuture<Submission> {
    if (!committed) return ready(Submission{false, done.additionallyRevoked, done.offeredAgain});
    if (!shared->approveGrant) return ready(done);
    return thenOn(
        app(),
        parts->grants->createGrant(*shared->approveCaptureDeviceId, shared->approveDeviceName, scope.documentUid,
                                   *shared->approveGrant, *shared->approveGranteeUid, scope.userUid, scope.partitionId),
        [done]() { return done; });
  });
}

std::function<QFuture<bool>(const OrderedJson&)> submitter(const std::shared_ptr<Change>& change) {
  return [change](const OrderedJson& request) {
    return thenOn(app(), submitPersisted(change->parts, change->scope, request), [change](const Submission& done) {
      change->additionallyRevoked = done.additionallyRevoked;
      change->offeredAgain = done.offeredAgain;
      return done.committed;
    });
  };
}

CaptureRotationRequest rotationFor(const Change& change, const QString& thisDeviceId,
                                   PendingCaptureRotationReason reason) {
  CaptureRotationRequest request;
  request.userUid = change.scope.userUid;
  request.documentUid = change.scope.documentUid;
  request.deviceId = thisDeviceId;
  request.partitionId = change.scope.partitionId;
  request.reason = reason;
  return request;
}

// The rotation's result, or the result of the abort it ended with.
template <class R, class Map, class Aborted>
QFuture<R> mappedRotation(QFuture<CaptureRotationWriteResult> rotated, Map map, Aborted aborted) {
  return continueOn(app(), rotated, [map, aborted](const QFuture<CaptureRotationWriteResult>& ended) -> R {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const PlanAborted& stop) {
        return aborted(stop.kind());
      }
    }
    if (!holdsValue(ended)) throw StateError("CapturerGrantService: the rotation was cancelled");
    return map(ended.result());
  });
}

std::function<QFuture<QList<SpkEscrowGrantee>>(const QList<SpkEscrowGrantee>&)> abortingPlan(PlanAbort kind) {
  return [kind](const QList<SpkEscrowGrantee>&) {
    return failed<QList<SpkEscrowGrantee>>(std::make_exception_ptr(PlanAborted(kind)));
  };
}

CapturerApprovalResult approvalResultOf(const CaptureRotationWriteResult& result, const Change& change) {
  switch (result.outcome) {
    case Outcome::written:
      return CapturerApproved{change.additionallyRevoked, change.offeredAgain};
    case Outcome::notActive:
      return CapturerApprovalRejected{QStringLiteral("this device is not active")};
    case Outcome::busyDifferentTarget:
      return CapturerApprovalOtherPending{};
    case Outcome::busyOtherRotationInFlight:
      return CapturerApprovalBusy{};
    case Outcome::diagnosed:
      return CapturerApprovalDiagnosed{result.diagnosis.value_or(CapturePartitionDiagnosis{})};
    case Outcome::lostResumable:
      return CapturerApprovalLostResumable{};
    case Outcome::reissueConflict:
      return CapturerApprovalGrantConflict{};
    case Outcome::headListMissing:
      return CapturerApprovalHeadListMissing{};
    case Outcome::headListUnverifiable:
      return CapturerApprovalHeadListUnverifiable{};
  }
  return CapturerApprovalLostResumable{};
}

CapturerRevokeResult revokeResultOf(const CaptureRotationWriteResult& result, const Change& change) {
  switch (result.outcome) {
    case Outcome::written:
      return CapturerRevokeWritten{change.additionallyRevoked, change.offeredAgain};
    case Outcome::notActive:
      return CapturerRevokeRejected{QStringLiteral("this device is not active")};
    case Outcome::busyDifferentTarget:
      return CapturerRevokeOtherPending{
          result.pendingReissueRequest
              ? grantRequestText(*result.pendingReissueRequest, "revokeUid").value_or(QString())
              : QString()};
    case Outcome::busyOtherRotationInFlight:
      return CapturerRevokeBusy{};
    case Outcome::diagnosed:
      return CapturerRevokeDiagnosed{result.diagnosis.value_or(CapturePartitionDiagnosis{})};
    case Outcome::lostResumable:
      return CapturerRevokeLostResumable{};
    case Outcome::reissueConflict:
      return CapturerRevokeGrantConflictRetry{};
    case Outcome::headListMissing:
      return CapturerRevokeHeadListMissing{};
    case Outcome::headListUnverifiable:
      return CapturerRevokeHeadListUnverifiable{};
  }
  return CapturerRevokeLostResumable{};
}

CapturerApprovalResult approvalAbortOf(PlanAbort kind, const QString& label) {
  switch (kind) {
    case PlanAbort::nameTaken:
      return CapturerApprovalNameTaken{label};
    case PlanAbort::capReached:
      return CapturerApprovalCapReached{};
    case PlanAbort::nothingToResume:
    case PlanAbort::alreadyGone:
      break;
  }
  return CapturerApprovalNothingToFinish{};
}

std::shared_ptr<Change> changeOf(const SharedParts& parts, const QString& documentUid, const QString& userUid,
                                 const QString& partitionId) {
  auto change = std::make_shared<Change>();
  change->parts = parts;
  change->scope = {userUid, documentUid, partitionId};
  return change;
}

QFuture<CapturerRevokeResult> revoke(const SharedParts& parts, const CapturerRevokeTarget& target,
                                     const QString& thisDeviceId, const QString& documentUid, const QString& userUid,
                                     const QString& partitionId, const CaptureKeyRotation& rotation) {
  auto change = changeOf(parts, documentUid, userUid, partitionId);
  CaptureRotationRequest request = rotationFor(*change, thisDeviceId, PendingCaptureRotationReason::capturerRevoke);
  request.planGrantees = [change, target](const QList<SpkEscrowGrantee>& head) { return planOf(change, head, target); };
  request.buildReissueRequest = [change, target](std::shared_ptr<const SecretBytes> spk, std::int64_t version) {
    CapturerGrantRequest body = capturerReissueBody(*change->parts->sodium, *change->plan, *spk, version,
                                                    change->parts->clock->now().toMSecsSinceEpoch());
    body.revokeUid = target.granteeUid;
    body.revokeDeviceId = target.captureDeviceId;
    if (target.captureDeviceId) body.revokeServedDocs = change->plan->servedToTarget;
    return ready(std::make_shared<const OrderedJson>(capturerGrantRequestJson(body)));
  };
  request.matchesCurrentAttempt = [target](const OrderedJson& pending) {
    return grantRequestText(pending, "revokeUid") == target.granteeUid &&
           grantRequestText(pending, "revokeDeviceId") == target.captureDeviceId;
  };
  request.submitReissue = submitter(change);
  QFuture<CaptureRotationWriteResult> rotated;
  try {
    rotated = rotation(std::move(request));
  } catch (...) {
    return failed<CapturerRevokeResult>(std::current_exception());
  }
  return mappedRotation<CapturerRevokeResult>(
      rotated, [change](const CaptureRotationWriteResult& result) { return revokeResultOf(result, *change); },
      [](PlanAbort kind) -> CapturerRevokeResult {
        if (kind != PlanAbort::alreadyGone) throw StateError("CapturerGrantService: a revoke stopped unexpectedly");
        return CapturerRevokeConflictNoLongerNeeded{};
      });
}

}  // namespace

CapturerGrantService::CapturerGrantService(Parts parts) {
  if (!parts.sodium) throw ArgumentError("sodium", "is required");
  if (!parts.grants) throw ArgumentError("grants", "is required");
  if (!parts.clock) throw ArgumentError("clock", "is required");
  if (!parts.anchorKeys) {
    if (!parts.keychain) throw ArgumentError("anchorKeys", "is required without a keychain");
    parts.anchorKeys = std::make_shared<const AnchorKeyStore>(parts.keychain);
  }
  parts_ = std::make_shared<const Parts>(std::move(parts));
}

bool CapturerGrantService::enteredCodeMatches(const CapturerDeviceCode& code, const QString& typedWords) const {
  return capturerEnrollmentCodeMatches(*parts_->sodium, code.devicePubKey, typedWords);
}

QFuture<CapturerApprovalResult> CapturerGrantService::approve(const CapturerDeviceCode& code,
                                                              const QString& thisDeviceId, const QString& documentUid,
                                                              const QString& typedWords, const QString& label,
                                                              const QString& userUid, const QString& partitionId,
                                                              const CaptureKeyRotation& rotation) const {
  const std::optional<QString> cleaned = cleanCaptureDeviceLabel(label);
  if (!cleaned)
    return ready<CapturerApprovalResult>(CapturerApprovalRejected{QStringLiteral("the device name is not valid")});
  auto change = changeOf(parts_, documentUid, userUid, partitionId);
  return thenOn(
      app(), parts_->anchorKeys->read(userUid),
      [change, code, thisDeviceId, typedWords, label = *cleaned,
       rotation](const SharedAnchorKeyRecord& anchor) -> QFuture<CapturerApprovalResult> {
        if (!anchor) return ready<CapturerApprovalResult>(CapturerApprovalNoAnchorKey{});
        const Sodium& sodium = *change->parts->sodium;
        if (!capturerEnrollmentCodeMatches(sodium, code.devicePubKey, typedWords)) {
          return ready<CapturerApprovalResult>(CapturerApprovalCodeMismatch{});
        }
        const QString captureDeviceId = captureDeviceIdFromPubKey(sodium, code.devicePubKey);
        CaptureRotationRequest request =
            rotationFor(*change, thisDeviceId, PendingCaptureRotationReason::capturerApprove);
        request.planGrantees = [change, code, label](const QList<SpkEscrowGrantee>& head) {
          if (capturerLabelTaken(head, code.granteeUid, code.devicePubKey, label)) {
            return failed<QList<SpkEscrowGrantee>>(std::make_exception_ptr(PlanAborted(PlanAbort::nameTaken)));
          }
          return planOf(change, head, CapturerApprovingEntry{code.granteeUid, code.devicePubKey, label});
        };
        request.buildReissueRequest = [change, code, captureDeviceId, typedWords](
                                          std::shared_ptr<const SecretBytes> spk, std::int64_t version) {
          return thenOn(
              app(), change->parts->anchorKeys->read(change->scope.userUid),
              [change, code, captureDeviceId, typedWords, spk, version](const SharedAnchorKeyRecord& held) {
                if (!held)
                  throw StateError("CapturerGrantService.approve: no K_anchor to mint the new grant's approvalMac");
                const Sodium& crypto = *change->parts->sodium;
                const CapturerPlanScope& at = change->scope;
                const std::int64_t now = change->parts->clock->now().toMSecsSinceEpoch();
                const QByteArray mac =
                    mintCaptureGrantAnchorMac(crypto, held->version, at.documentUid, code.devicePubKey, code.granteeUid,
                                              held->key, at.userUid, at.partitionId);
                const std::optional<SpkGrant> grant = approveCapturerEnrollment(
                    crypto, held->version, mac, code.devicePubKey, newUid(), now, *spk, version, typedWords);
                if (!grant) {
                  throw StateError(
                      "CapturerGrantService.approve: the OOB compare that passed above failed inside "
                      "approveCapturerEnrollment");
                }
                CapturerGrantRequest body = capturerReissueBody(crypto, *change->plan, *spk, version, now);
                body.approveGranteeUid = code.granteeUid;
                body.approveCaptureDeviceId = captureDeviceId;
                body.approveGrant = *grant;
                body.approveDeviceName = code.suggestedName;
                return std::make_shared<const OrderedJson>(capturerGrantRequestJson(body));
              });
        };
        request.matchesCurrentAttempt = [granteeUid = code.granteeUid, captureDeviceId](const OrderedJson& pending) {
          return grantRequestText(pending, "approveGranteeUid") == granteeUid &&
                 grantRequestText(pending, "approveCaptureDeviceId") == captureDeviceId;
        };
        request.submitReissue = submitter(change);
        return mappedRotation<CapturerApprovalResult>(
            rotation(std::move(request)),
            [change](const CaptureRotationWriteResult& result) { return approvalResultOf(result, *change); },
            [label](PlanAbort kind) { return approvalAbortOf(kind, label); });
      });
}

QFuture<CapturerApprovalResult> CapturerGrantService::resumeApproval(const QString& thisDeviceId,
                                                                     const QString& documentUid,
                                                                     const PendingCaptureRotation& marker,
                                                                     const QString& userUid, const QString& partitionId,
                                                                     const CaptureKeyRotation& rotation) const {
  const std::optional<QString> granteeUid =
      marker.reissueRequest ? grantRequestText(*marker.reissueRequest, "approveGranteeUid") : std::nullopt;
  const std::optional<QString> captureDeviceId =
      marker.reissueRequest ? grantRequestText(*marker.reissueRequest, "approveCaptureDeviceId") : std::nullopt;
  if (marker.reason != PendingCaptureRotationReason::capturerApprove || !granteeUid || !captureDeviceId) {
    return ready<CapturerApprovalResult>(CapturerApprovalNothingToFinish{});
  }
  auto change = changeOf(parts_, documentUid, userUid, partitionId);
  CaptureRotationRequest request = rotationFor(*change, thisDeviceId, PendingCaptureRotationReason::capturerApprove);
  request.planGrantees = abortingPlan(PlanAbort::nothingToResume);
  request.matchesCurrentAttempt = [granteeUid, captureDeviceId](const OrderedJson& pending) {
    return grantRequestText(pending, "approveGranteeUid") == granteeUid &&
           grantRequestText(pending, "approveCaptureDeviceId") == captureDeviceId;
  };
  request.submitReissue = submitter(change);
  QFuture<CaptureRotationWriteResult> rotated;
  try {
    rotated = rotation(std::move(request));
  } catch (...) {
    return failed<CapturerApprovalResult>(std::current_exception());
  }
  return mappedRotation<CapturerApprovalResult>(
      rotated, [change](const CaptureRotationWriteResult& result) { return approvalResultOf(result, *change); },
      [](PlanAbort kind) { return approvalAbortOf(kind, QString()); });
}

QFuture<CapturerRevokeResult> CapturerGrantService::revokeDeviceByKey(
    const QString& granteeUid, const QString& captureDeviceId, const QString& thisDeviceId, const QString& documentUid,
    const QString& userUid, const QString& partitionId, const CaptureKeyRotation& rotation) const {
  return revoke(parts_, CapturerRevokeTarget{granteeUid, captureDeviceId}, thisDeviceId, documentUid, userUid,
                partitionId, rotation);
}

QFuture<CapturerRevokeResult> CapturerGrantService::resumeRevoke(const QString& thisDeviceId,
                                                                 const QString& documentUid,
                                                                 const PendingCaptureRotation& marker,
                                                                 const QString& userUid, const QString& partitionId,
                                                                 const CaptureKeyRotation& rotation) const {
  const std::optional<QString> revokeUid =
      marker.reissueRequest ? grantRequestText(*marker.reissueRequest, "revokeUid") : std::nullopt;
  if (marker.reason != PendingCaptureRotationReason::capturerRevoke || !revokeUid) {
    return ready<CapturerRevokeResult>(CapturerRevokeRejected{QStringLiteral("this marker is not a revoke to finish")});
  }
  const CapturerRevokeTarget target{*revokeUid, grantRequestText(*marker.reissueRequest, "revokeDeviceId")};
  return revoke(parts_, target, thisDeviceId, documentUid, userUid, partitionId, rotation);
}

QFuture<CapturerRemoveResult> CapturerGrantService::removeUnlistedDevice(
    const QString& granteeUid, const QString& captureDeviceId, const QString& documentUid, const QString& userUid,
    const QString& partitionId, const CapturerListReader& readList) const {
  const SharedParts parts = parts_;
  const CapturerRevokeTarget target{granteeUid, captureDeviceId};
  QFuture<CapturerListRead> read;
  try {
    read = readList();
  } catch (...) {
    return failed<CapturerRemoveResult>(std::current_exception());
  }
  return thenOn(
      app(), read,
      [parts, target, documentUid, userUid,
       partitionId](const CapturerListRead& list) -> QFuture<CapturerRemoveResult> {
        if (std::holds_alternative<CapturerListUnavailable>(list))
          return ready<CapturerRemoveResult>(CapturerRemoveFailed{});
        if (const auto* diagnosed = std::get_if<CapturerListDiagnosed>(&list)) {
          return ready<CapturerRemoveResult>(CapturerRemoveDiagnosed{diagnosed->diagnosis});
        }
        if (std::holds_alternative<CapturerListUncheckable>(list)) {
          return ready<CapturerRemoveResult>(CapturerRemoveUncheckable{});
        }
        for (const SpkEscrowGrantee& entry : std::get<CapturerListVerified>(list).grantees) {
          if (target.matchesListed(*parts->sodium, entry))
            return ready<CapturerRemoveResult>(CapturerRemoveNowListed{});
        }
        return thenOn(
            app(), parts->grants->listGrants(documentUid, userUid, partitionId),
            [parts, target, documentUid, userUid,
             partitionId](const QList<SpkGrantEntry>& grants) -> QFuture<CapturerRemoveResult> {
              std::set<SpkGrantDeviceRef> devices;
              for (const SpkGrantEntry& entry : grants) {
                if (entry.grant.grantType == SpkGrantType::capturer && target.servedBy(*parts->sodium, entry)) {
                  devices.insert({entry.granteeUid, entry.captureDeviceId});
                }
              }
              if (devices.empty()) return ready<CapturerRemoveResult>(CapturerRemoved{});
              return continueOn(app(),
                                parts->grants->revokeAndReissue(documentUid, userUid, partitionId, {}, {}, devices),
                                [](const QFuture<SpkGrantRevokeResult>& ended) -> CapturerRemoveResult {
                                  if (const std::exception_ptr failure = failureOf(ended))
                                    return CapturerRemoveFailed{failure};
                                  if (!holdsValue(ended) || ended.result() != SpkGrantRevokeResult::committed) {
                                    return CapturerRemoveFailed{};
                                  }
                                  return CapturerRemoved{};
                                });
            });
      });
}

}  // namespace pv
