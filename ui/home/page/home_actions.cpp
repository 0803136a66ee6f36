#include "ui/home/page/home_actions.h"

#include <QApplication>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/period.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_landing_plan.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_form_opener.h"

namespace pv {
namespace {

// The schedules' own form, on the schedule.
class ScheduleFormEntryOpener final : public ScheduleEntryOpener {
 public:
  explicit ScheduleFormEntryOpener(StateContainer& container) : container_(container) {}
  QFuture<void> openSchedule(QWidget* over, const ScheduledTransaction& schedule) override {
    return openScheduleFormFor(container_, over, schedule);
  }

 private:
  StateContainer& container_;
};

}  // namespace

void openReportPreset(StateContainer& container, ReportKind kind, const Period& period) {
  ReportFilterCriteria criteria{.period = period};
  criteria.periodChosen = true;
  criteria.useDateFilter = true;
  criteria.includeTransfers = false;
  criteria.includeClosedAccounts = true;
  criteria.hideZeroRows = false;
  container.controller(reportCriteriaProvider).set(makeCriteria(std::move(criteria)));
  container.set(selectedReportProvider, kind);
  goToDestination(container, DestinationId::reports);
}

void openTransactionInRegister(StateContainer& container, QWidget* context, const LedgerTransaction& transaction,
                               const std::map<qint64, QString>& accountNames, const std::set<qint64>& scopeIds) {
  const qint64 accountId = landingAccountId(transaction, scopeIds);
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const RegisterRow row = registerRowOf(transaction, accountId, LedgerNames{.accounts = accountNames});
  const NumberMarks marks = container.read(numberMarksProvider);
  const RegisterLandingPlan plan = planRegisterLanding(container.read(registerQueryProvider, accountId),
                                                       container.read(hideReconciledProvider, accountId),
                                                       QString(), row, marks);
  container.controller(selectedAccountIdProvider).set(accountId);
  if (plan.turnOffHideReconciled) {
    container.controller(hideReconciledProvider, accountId).set(false);
    const auto name = accountNames.find(accountId);
    const QString text = words->shellHideReconciledOff(name == accountNames.end() ? QString() : name->second);
    SnackBarHost* host = nearestSnackBarHost(context);
    if (host == nullptr) host = nearestSnackBarHost(QApplication::activeWindow());
    // Told on the way to the register: it is about the page shown next.
    if (host != nullptr) host->show(SnackBarContent{.message = text, .outlivesPage = true});
  }
  container.controller(registerQueryProvider, accountId).set(plan.query);
  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{accountId, transaction.id});
  goToDestination(container, DestinationId::register_);
}

ScheduleEntryOpener::~ScheduleEntryOpener() = default;

const ComputedProvider<std::shared_ptr<ScheduleEntryOpener>> scheduleEntryOpenerProvider(
    QStringLiteral("scheduleEntryOpenerProvider"),
    [](Ref& ref) -> std::shared_ptr<ScheduleEntryOpener> {
      return std::make_shared<ScheduleFormEntryOpener>(ref.container());
    });

QFuture<void> openScheduleEntry(StateContainer& container, QWidget* context, const ScheduledTransaction& schedule) {
  goToDestination(container, DestinationId::schedule);
  return container.read(scheduleEntryOpenerProvider)->openSchedule(context, schedule);
}

}  // namespace pv
