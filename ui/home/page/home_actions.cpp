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
#include "database/access/register/register_query.h"
#include "database/access/register/register_rows.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_form_opener.h"

namespace pv {
namespace {

bool passes(const RegisterRow& row, const RegisterQuery& query, const NumberMarks& marks) {
  return applyRegisterQuery(std::make_shared<const std::vector<RegisterRow>>(1, row), query, marks).count == 1;
}

// The filters of `current` the row passes on its own; when the row does not
// pass them together, their date range becomes the row's day.
RegisterQuery landingQuery(const RegisterQuery& current, const RegisterRow& row, const NumberMarks& marks) {
  RegisterQuery kept;
  const auto keeps = [&](const RegisterQuery& alone) { return passes(row, alone, marks); };
  if (current.dateRange.has_value() && keeps(RegisterQuery{.dateRange = current.dateRange})) {
    kept.dateRange = current.dateRange;
  }
  if (!current.categoryIds.empty() && keeps(RegisterQuery{.categoryIds = current.categoryIds})) {
    kept.categoryIds = current.categoryIds;
  }
  if (!current.payeeIds.empty() && keeps(RegisterQuery{.payeeIds = current.payeeIds})) kept.payeeIds = current.payeeIds;
  if (!current.tagIds.empty() && keeps(RegisterQuery{.tagIds = current.tagIds})) kept.tagIds = current.tagIds;
  if (current.amount.has_value() && current.amount->hasBound() && keeps(RegisterQuery{.amount = current.amount})) {
    kept.amount = current.amount;
  }
  if (!current.states.empty() && keeps(RegisterQuery{.states = current.states})) kept.states = current.states;
  if (current.type != TypeFilter::any && keeps(RegisterQuery{.type = current.type})) kept.type = current.type;
  if (current.unreconciledOnly && keeps(RegisterQuery{.unreconciledOnly = true})) kept.unreconciledOnly = true;
  if (passes(row, kept, marks)) return kept;
  kept.dateRange = DateRange(row.date, row.date);
  return kept;
}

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
  const qint64 accountId = scopeIds.contains(transaction.accountId) || !transaction.transferAccountId
                               ? transaction.accountId
                               : *transaction.transferAccountId;
  RegisterInputs inputs;
  for (const auto& [id, name] : accountNames) inputs.accountNames.emplace(id, name);
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const RegisterData data = buildRegister(Decimal(), {transaction.widened()}, accountId, inputs);
  const NumberMarks marks = container.read(numberMarksProvider);
  const RegisterQuery current = container.read(registerQueryProvider, accountId);
  const bool hiding = container.read(hideReconciledProvider, accountId);
  RegisterQuery planned = current;
  bool turnOff = false;
  if (data.rows && !data.rows->empty()) {
    const RegisterRow& row = data.rows->front();
    planned = landingQuery(current, row, marks);
    turnOff = hiding && row.state == TransactionState::reconciled;
  }
  container.controller(selectedAccountIdProvider).set(accountId);
  if (turnOff) {
    container.controller(hideReconciledProvider, accountId).set(false);
    const auto name = accountNames.find(accountId);
    const QString text = words->shellHideReconciledOff(name == accountNames.end() ? QString() : name->second);
    SnackBarHost* host = nearestSnackBarHost(context);
    if (host == nullptr) host = nearestSnackBarHost(QApplication::activeWindow());
    // Told on the way to the register: it is about the page shown next.
    if (host != nullptr) host->show(SnackBarContent{.message = text, .outlivesPage = true});
  }
  container.controller(registerQueryProvider, accountId).set(planned);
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
