#include "app/navigation/shell_inputs.h"

#include <memory>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/schedule_state.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "database/access/register/register_bills.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

const ComputedProvider<bool> loftdeskSyncGateOpenProvider(QStringLiteral("loftdeskSyncGateOpenProvider"),
                                                          [](Ref&) { return false; });

const SettableProvider<AutoSyncStatus> autoSyncStatusProvider(QStringLiteral("autoSyncStatusProvider"),
                                                              AutoSyncStatus{});

// Today is taken when the count is made; the schedules' changes make it anew.
const ComputedProvider<int> dueScheduleCountProvider(QStringLiteral("dueScheduleCountProvider"), [](Ref& ref) {
  const AsyncValue<std::vector<ScheduledTransaction>> schedules = ref.watch(scheduledTransactionsProvider);
  if (!schedules.hasData()) return 0;
  return dueScheduleCount(schedules.value(), ref.read(registerClockProvider)->now());
});

const SettableProvider<int> doctorNoticeCountProvider(QStringLiteral("doctorNoticeCountProvider"), 0);

const SettableProvider<std::optional<SettingsTab>> settingsJumpToTabProvider(
    QStringLiteral("settingsJumpToTabProvider"), std::nullopt);

const ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>> documentProtectionReconcilerProvider(
    QStringLiteral("documentProtectionReconcilerProvider"),
    [](Ref&) { return std::shared_ptr<DocumentProtectionReconciler>(); }, Lifetime::whileWatched);

std::optional<RegisterFocusRequest> RegisterFocusRequestController::build(Ref& ref) {
  (void)ref.watch(databaseProvider);
  return std::nullopt;
}

const ControllerProvider<RegisterFocusRequestController> registerFocusRequestProvider(
    QStringLiteral("registerFocusRequestProvider"), [] { return std::make_unique<RegisterFocusRequestController>(); });

const SettableProvider<int> registerFindRequestProvider(QStringLiteral("registerFindRequestProvider"), 0);
const SettableProvider<int> registerPrintRequestProvider(QStringLiteral("registerPrintRequestProvider"), 0);
const SettableProvider<int> reportsPrintRequestProvider(QStringLiteral("reportsPrintRequestProvider"), 0);
const SettableProvider<int> reportsAddFavoriteRequestProvider(QStringLiteral("reportsAddFavoriteRequestProvider"), 0);

}  // namespace pv
