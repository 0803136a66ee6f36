#include "cloud/flows/capture/capturer_approval_flow.h"

#include <QLoggingCategory>

#include <memory>
#include <typeinfo>
#include <utility>

#include "app/state/state_container.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "app/state/session_state.h"
#include "core/future_watch.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace capture_flow_detail;

Q_LOGGING_CATEGORY(lcCapturerLifecycle, "CapturerLifecycleSection")

CapturerApprovalDone doneOf(const CapturerApproved& approved) {
  return {approved.additionallyRevoked.size(), !approved.offeredAgain.isEmpty()};
}

// The words of a refusal the wizard does not explain itself.
QFuture<CapturerApprovalRefused> refusalOf(StateContainer& container, const CapturerApprovalResult& result,
                                           const QString& ownerUid) {
  return thenOn(application(),
                capturerApprovalFailureCopy(result, container.read(currentUserEmailProvider),
                                            container.read(enrollmentRingTransportProvider), ownerUid),
                [](const QString& words) { return CapturerApprovalRefused{words}; });
}

CapturerFinishAddFailed finishAddFailure(const std::exception_ptr& error) {
  QString type = u"unknown"_s;
  bool wipeStuck = false;
  try {
    std::rethrow_exception(error);
  } catch (const SyncIdentityWipeIncompleteException& stuck) {
    wipeStuck = true;
    type = QString::fromLatin1(typeid(stuck).name());
  } catch (const std::exception& other) {
    type = QString::fromLatin1(typeid(other).name());
  } catch (...) {
  }
  qCWarning(lcCapturerLifecycle).noquote() << u"CapturerLifecycleSection: _finishAdding caught "_s + type +
                                                  u" — see the crash reporter (context: finishAddingCapturer) for "
                                                  u"the full error."_s;
  return CapturerFinishAddFailed{wipeStuck};
}

}  // namespace

QFuture<CapturerApprovalOutcome> approveCapturer(StateContainer& container, const CapturerApprovalAsk& ask,
                                                 CaptureScreenShown shown) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<CapturerApprovalResult> approved = attempt<CapturerApprovalResult>(
      [&] { return container.read(captureDeviceOperationsProvider).approve(container, ask); });
  QFuture<CapturerApprovalOutcome> outcome =
      continueOn(application(), approved, [=](const QFuture<CapturerApprovalResult>& done) {
        using Outcome = CapturerApprovalOutcome;
        const CapturerApprovalResult result = done.result();
        if (const auto* success = std::get_if<CapturerApproved>(&result)) {
          return QtFuture::makeReadyFuture(Outcome(doneOf(*success)));
        }
        if (std::holds_alternative<CapturerApprovalCodeMismatch>(result)) {
          return QtFuture::makeReadyFuture(Outcome(CapturerApprovalCodeMismatch{}));
        }
        if (const auto* taken = std::get_if<CapturerApprovalNameTaken>(&result)) {
          return QtFuture::makeReadyFuture(Outcome(*taken));
        }
        if (std::holds_alternative<CapturerApprovalNoAnchorKey>(result)) {
          return QtFuture::makeReadyFuture(Outcome(CapturerApprovalNoAnchorKey{}));
        }
        if (!shown() || lifetime.expired()) return QtFuture::makeReadyFuture(Outcome(CaptureFlowLeft{}));
        return thenOn(application(), refusalOf(*state, result, ask.userUid),
                      [](const CapturerApprovalRefused& refused) { return Outcome(refused); });
      });
  return closed(container, std::move(outcome), std::move(shown), u"capturerApprove"_s);
}

QFuture<CapturerFinishAddOutcome> finishAddingCapturer(StateContainer& container, const CapturePartitionKey& key,
                                                       const PendingCaptureRotation& pending,
                                                       CaptureScreenShown shown) {
  using Outcome = CapturerFinishAddOutcome;
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<CapturerApprovalResult> resumed = attempt<CapturerApprovalResult>(
      [&] { return container.read(captureDeviceOperationsProvider).resumeApproval(container, key, pending); });
  QFuture<Outcome> outcome = continueOn(application(), resumed, [=](const QFuture<CapturerApprovalResult>& done) {
    const CapturerApprovalResult result = done.result();
    if (!shown() || lifetime.expired()) return QtFuture::makeReadyFuture(Outcome(CaptureFlowLeft{}));
    if (const auto* approved = std::get_if<CapturerApproved>(&result)) {
      return QtFuture::makeReadyFuture(Outcome(doneOf(*approved)));
    }
    return thenOn(application(), refusalOf(*state, result, key.ownerUid),
                  [](const CapturerApprovalRefused& refused) { return Outcome(refused); });
  });
  QFuture<Outcome> told = closed(container, std::move(outcome), shown, u"finishAddingCapturer"_s, [](const auto& error) {
    return Outcome(finishAddFailure(error));
  });
  return thenOn(application(), told, [=](const Outcome& ended) {
    if (shown() && !lifetime.expired()) {
      refreshPendingCaptureRotation(*state, key);
      refreshActiveCapturers(*state, key);
    }
    return ended;
  });
}

QFuture<CapturerApprovalCloseOutcome> closeCapturerApproval(StateContainer& container, const CapturePartitionKey& key,
                                                            const std::optional<CapturerDeviceCode>& candidate,
                                                            CaptureScreenShown shown) {
  using Outcome = CapturerApprovalCloseOutcome;
  if (!shown()) return QtFuture::makeReadyFuture(Outcome(CaptureFlowLeft{}));
  refreshActiveCapturers(container, key);
  if (!candidate) return QtFuture::makeReadyFuture(Outcome(CapturerApprovalClosed{}));
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const QString requestId = candidate->granteeUid;
  QFuture<Outcome> deleted = thenOn(
      application(), settledValueOf(container, joinInviteTransportProvider),
      [=](const std::shared_ptr<const JoinInviteTransport>& invites) {
        return thenOn(application(),
                      invites->deleteJoinRequest(key.documentUid, requestId, key.ownerUid, key.partitionId), [=] {
                        (void)invites;
                        if (shown() && !lifetime.expired()) refreshPendingJoinRequests(*state, key);
                        return Outcome(CapturerApprovalClosed{});
                      });
      });
  return closed(container, std::move(deleted), std::move(shown), u"resolveSpkForApproval"_s);
}

}  // namespace pv
