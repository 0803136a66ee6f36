#include "ui/shell/duties/duty_services.h"

#include <QPromise>

#include "cloud/keys/services/document_protection_state.h"
#include "core/future_watch.h"
#include "import/feeds/server_feature_switch.h"

namespace pv {

PlaidInboxDrain::~PlaidInboxDrain() = default;

const ComputedProvider<AsyncValue<bool>> otherDeviceProtectedProvider(
    QStringLiteral("otherDeviceProtectedProvider"),
    [](Ref& ref) { return ref.watch(protectedOnAnotherDeviceProvider); }, Lifetime::whileWatched);

const ComputedProvider<bool> plaidReleaseReadyProvider(QStringLiteral("plaidReleaseReadyProvider"),
                                                       [](Ref&) { return true; });

const ComputedProvider<bool> plaidBankFeedsOfferedProvider(QStringLiteral("plaidBankFeedsOfferedProvider"), [](Ref& ref) {
  return ref.watch(plaidReleaseReadyProvider) && ref.watch(plaidBackendSwitchValueProvider);
});

const ComputedProvider<std::shared_ptr<PlaidInboxDrain>> plaidInboxDrainProvider(
    QStringLiteral("plaidInboxDrainProvider"), [](Ref&) { return std::shared_ptr<PlaidInboxDrain>(); });

QFuture<std::optional<PlaidDrainReport>> drainPlaidInboxOnOpen(
    bool offered, const std::function<std::shared_ptr<PlaidInboxDrain>()>& drainService,
    const std::optional<QString>& uid) {
  const auto none = [] { return QtFuture::makeReadyFuture(std::optional<PlaidDrainReport>()); };
  if (!offered || !uid.has_value() || uid->isEmpty()) return none();
  QFuture<PlaidDrainReport> draining;
  try {
    const std::shared_ptr<PlaidInboxDrain> drain = drainService ? drainService() : nullptr;
    if (!drain) return none();
    draining = drain->drain(*uid);
  } catch (...) {
    return none();
  }
  auto promise = std::make_shared<QPromise<std::optional<PlaidDrainReport>>>();
  promise->start();
  QFuture<std::optional<PlaidDrainReport>> result = promise->future();
  whenFinished(std::move(draining), [promise](QFuture<PlaidDrainReport> drained) {
    std::optional<PlaidDrainReport> report;
    try {
      drained.waitForFinished();  // rethrows the drain's failure
      if (drained.resultCount() > 0) report = drained.result();
    } catch (...) {
      report.reset();
    }
    promise->addResult(report);
    promise->finish();
  });
  return result;
}

}  // namespace pv
