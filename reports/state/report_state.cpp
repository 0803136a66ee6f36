#include "reports/state/report_state.h"

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"

namespace pv {

ReportCriteria ReportCriteriaController::build(Ref& ref) {
  (void)ref.watch(databaseProvider);  // another document: filters and period start over
  return startCriteria();
}

void ReportCriteriaController::set(ReportCriteria criteria) {
  if (criteria) setState(std::move(criteria));
}

const ControllerProvider<ReportCriteriaController> reportCriteriaProvider(
    QStringLiteral("reportCriteriaProvider"), [] { return std::make_unique<ReportCriteriaController>(); });

const SettableProvider<ReportKind> selectedReportProvider(QStringLiteral("selectedReportProvider"),
                                                          ReportKind::category);

const SettableProvider<bool> reportConsolidatedProvider(QStringLiteral("reportConsolidatedProvider"), false);

}  // namespace pv
