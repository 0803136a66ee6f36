#include "cloud/flows/capture/capturer_revoke_flow.h"

#include <memory>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/state/state_container.h"
#include "cloud/flows/capture/captured_receipts_state.h"
#include "core/future_watch.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace capture_flow_detail;

using Run = std::function<QFuture<CapturerRevokeResult>()>;

// `run`'s result, run once more at once after a first grant conflict.
QFuture<CapturerRevokeResult> withOneRetry(const Run& run, const CaptureScreenShown& shown,
                                           const std::weak_ptr<const void>& lifetime) {
  return continueOn(application(), attempt<CapturerRevokeResult>(run),
                    [=](const QFuture<CapturerRevokeResult>& done) {
                      const CapturerRevokeResult result = done.result();
                      if (!std::holds_alternative<CapturerRevokeGrantConflictRetry>(result) || !shown() ||
                          lifetime.expired()) {
                        return QtFuture::makeReadyFuture(result);
                      }
                      return run();
                    });
}

template <class Done>
CapturerRevokeDone revokeDoneOf(const Done& written) {
  return {written.additionallyRevoked.size(), !written.offeredAgain.isEmpty()};
}

}  // namespace

QFuture<CapturerRevokeOutcome> revokeCapturer(StateContainer& container, const CapturePartitionKey& key,
                                              const QString& granteeUid, const QString& captureDeviceId,
                                              CaptureScreenShown shown) {
  using Outcome = CapturerRevokeOutcome;
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const CaptureDeviceOperations operations = container.read(captureDeviceOperationsProvider);
  const Run run = [=] { return operations.revoke(*state, key, granteeUid, captureDeviceId); };
  QFuture<Outcome> outcome = continueOn(
      application(), withOneRetry(run, shown, lifetime), [=](const QFuture<CapturerRevokeResult>& done) {
        const CapturerRevokeResult result = done.result();
        const auto ready = [](Outcome told) { return QtFuture::makeReadyFuture(std::move(told)); };
        if (!shown() || lifetime.expired()) return ready(CaptureFlowLeft{});
        return std::visit(
            [&](const auto& ended) -> QFuture<Outcome> {
              using T = std::decay_t<decltype(ended)>;
              if constexpr (std::is_same_v<T, CapturerRevokeWritten> ||
                            std::is_same_v<T, CapturerRevokeConflictNoLongerNeeded>) {
                refreshActiveCapturers(*state, key);
                refreshCapturedReceipts(*state, key);
                if constexpr (std::is_same_v<T, CapturerRevokeWritten>) return ready(revokeDoneOf(ended));
                return ready(CapturerRevokeDone{});
              } else if constexpr (std::is_same_v<T, CapturerRevokeDiagnosed>) {
                return thenOn(application(), captureDiagnosisWords(*state, ended.diagnosis, key.ownerUid),
                              [](const QString& words) { return Outcome(CapturerRevokeDiagnosedWords{words}); });
              } else if constexpr (std::is_same_v<T, CapturerRevokeOtherPending>) {
                const QString pendingUid = ended.granteeUid;
                return thenOn(application(), operations.listGrants(*state, key),
                              [pendingUid](const QList<SpkGrantEntry>& all) {
                                for (const SpkGrantEntry& entry : all) {
                                  if (entry.granteeUid == pendingUid) {
                                    return Outcome(CapturerRevokeFinishOtherFirst{entry});
                                  }
                                }
                                return Outcome(CapturerRevokeFinishOtherFirst{});
                              });
              } else {
                return ready(ended);
              }
            },
            result);
      });
  QFuture<Outcome> told = closed(container, std::move(outcome), shown, u"capturerRevoke"_s);
  // A dialog that just closed is still there: the banner follows it too.
  return thenOn(application(), told, [=](const Outcome& ended) {
    if (shown() && !lifetime.expired()) refreshPendingCaptureRotation(*state, key);
    return ended;
  });
}

bool capturerRevokeResumable(const PendingCaptureRotation& pending) {
  return pending.reissueRequest != nullptr && pending.reissueRequest->is_object() &&
         pending.reissueRequest->contains("revokeUid");
}

QFuture<CapturerFinishRevokeOutcome> finishRevokingCapturer(StateContainer& container, const CapturePartitionKey& key,
                                                            const PendingCaptureRotation& pending,
                                                            CaptureScreenShown shown) {
  using Outcome = CapturerFinishRevokeOutcome;
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const CaptureDeviceOperations operations = container.read(captureDeviceOperationsProvider);
  const Run run = [=] { return operations.resumeRevoke(*state, key, pending); };
  QFuture<Outcome> outcome = thenOn(application(), withOneRetry(run, shown, lifetime),
                                    [](const CapturerRevokeResult& result) -> Outcome {
                                      if (const auto* written = std::get_if<CapturerRevokeWritten>(&result)) {
                                        return revokeDoneOf(*written);
                                      }
                                      if (std::holds_alternative<CapturerRevokeRejected>(result) ||
                                          std::holds_alternative<CapturerRevokeConflictNoLongerNeeded>(result)) {
                                        return CapturerFinishRevokeQuiet{};
                                      }
                                      return CapturerFinishRevokeNotYet{};
                                    });
  QFuture<Outcome> told = closed(container, std::move(outcome), shown, u"finishRevokingCapturer"_s);
  return thenOn(application(), told, [=](const Outcome& ended) {
    if (shown() && !lifetime.expired()) {
      refreshPendingCaptureRotation(*state, key);
      refreshActiveCapturers(*state, key);
      refreshCapturedReceipts(*state, key);
    }
    return ended;
  });
}

QFuture<CapturerRemoveOutcome> removeUnlistedCapturer(StateContainer& container, const CapturePartitionKey& key,
                                                      const UnlistedCapturer& device, CaptureScreenShown shown) {
  using Outcome = CapturerRemoveOutcome;
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const std::shared_ptr<CrashReporter> reporter = reporterOf(container);
  QFuture<CapturerRemoveResult> removed = attempt<CapturerRemoveResult>(
      [&] { return container.read(captureDeviceOperationsProvider).removeUnlisted(container, key, device); });
  QFuture<Outcome> outcome = continueOn(application(), removed, [=](const QFuture<CapturerRemoveResult>& done) {
    const CapturerRemoveResult result = done.result();
    const auto ready = [](Outcome told) { return QtFuture::makeReadyFuture(std::move(told)); };
    if (!shown() || lifetime.expired()) return ready(CaptureFlowLeft{});
    if (std::holds_alternative<CapturerRemoved>(result)) {
      refreshActiveCapturers(*state, key);
      return ready(CapturerRemoved{});
    }
    if (std::holds_alternative<CapturerRemoveNowListed>(result)) {
      refreshActiveCapturers(*state, key);
      return ready(CapturerRemoveNowListed{});
    }
    if (std::holds_alternative<CapturerRemoveUncheckable>(result)) return ready(CapturerRemoveUncheckable{});
    if (const auto* diagnosed = std::get_if<CapturerRemoveDiagnosed>(&result)) {
      return thenOn(application(), captureDiagnosisWords(*state, diagnosed->diagnosis, key.ownerUid),
                    [](const QString& words) { return Outcome(CapturerRemoveDiagnosedWords{words}); });
    }
    const std::exception_ptr error = std::get<CapturerRemoveFailed>(result).error;
    if (error) report(reporter, error, u"capturerRemoveUnlisted"_s);
    return ready(CaptureFlowFailed{error});
  });
  return closed(container, std::move(outcome), std::move(shown), u"capturerRemoveUnlisted"_s);
}

}  // namespace pv
