#include "cloud/flows/capture/capture_start_flow.h"

#include <memory>
#include <type_traits>
#include <utility>

#include "app/state/state_container.h"
#include "cloud/blobs/capture_device_operations.h"
#include "core/future_watch.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace capture_flow_detail;

// The outcome of a finished start, `ready` for a minted or adopted partition.
template <class Ready, class MakeReady>
QFuture<CaptureStartOutcome<Ready>> outcomeOf(StateContainer& container, const QString& ownerUid,
                                              const CapturePartitionStartResult& started, MakeReady ready) {
  using Outcome = CaptureStartOutcome<Ready>;
  return std::visit(
      [&](const auto& result) -> QFuture<Outcome> {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, CapturePartitionMinted> || std::is_same_v<T, CapturePartitionAdopted>) {
          return QtFuture::makeReadyFuture(Outcome(ready()));
        } else if constexpr (std::is_same_v<T, CapturePartitionPreconditionFailed>) {
          return QtFuture::makeReadyFuture(Outcome(CaptureStartRefused{result.precondition}));
        } else if constexpr (std::is_same_v<T, CapturePartitionGenesisIncomplete>) {
          return QtFuture::makeReadyFuture(Outcome(CaptureStartIncomplete{}));
        } else {
          return thenOn(application(), captureDiagnosisWords(container, result, ownerUid),
                        [](const QString& words) { return Outcome(CaptureStartDiagnosed{words}); });
        }
      },
      started);
}

}  // namespace

QFuture<SharedCaptureStartOutcome> startSharedCapture(StateContainer& container, const CaptureDocumentKey& key,
                                                      CaptureScreenShown shown) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<CapturePartitionStartResult> started = attempt<CapturePartitionStartResult>(
      [&] { return container.read(capturePartitionStartProvider)(container, key.documentUid, key.ownerUid); });
  QFuture<SharedCaptureStartOutcome> outcome = continueOn(
      application(), started, [=](const QFuture<CapturePartitionStartResult>& done) {
        const CapturePartitionStartResult result = done.result();
        if (!shown() || lifetime.expired()) return QtFuture::makeReadyFuture(SharedCaptureStartOutcome(CaptureFlowLeft{}));
        return outcomeOf<SharedCaptureStarted>(*state, key.ownerUid, result, [&] {
          refreshCapturePartitionRecord(*state, key);
          return SharedCaptureStarted{};
        });
      });
  return closed(container, std::move(outcome), std::move(shown), u"startCapturePartition"_s);
}

QFuture<CapturerApprovalPrepareOutcome> prepareCapturerApproval(StateContainer& container,
                                                                const CaptureDocumentKey& key,
                                                                CaptureScreenShown shown) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<CapturerApprovalPreparation> prepared = attempt<CapturerApprovalPreparation>(
      [&] { return container.read(captureDeviceOperationsProvider).prepare(container, key); });
  QFuture<CapturerApprovalPrepareOutcome> outcome = continueOn(
      application(), prepared, [=](const QFuture<CapturerApprovalPreparation>& done) {
        const CapturerApprovalPreparation preparation = done.result();
        if (!shown() || lifetime.expired()) {
          return QtFuture::makeReadyFuture(CapturerApprovalPrepareOutcome(CaptureFlowLeft{}));
        }
        return outcomeOf<CapturerApprovalPrepared>(*state, key.ownerUid, preparation.started, [&] {
          return CapturerApprovalPrepared{preparation.deviceId, preparation.rotate};
        });
      });
  return closed(container, std::move(outcome), std::move(shown), u"resolveSpkForApproval"_s);
}

}  // namespace pv
