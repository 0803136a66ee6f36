// The Reports section's state: the selected kind, its stored criteria and
// the portfolio scope. Other sections drive the section only by writing
// these (and the two request counters of navigation/shell_inputs.h). The
// criteria start afresh with every opened document; the kind and the scope
// last the whole run. Nothing here is saved. UI thread only.
#pragma once

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"

namespace pv {

class ReportCriteriaController final : public Controller<ReportCriteria> {
 public:
  ReportCriteria build(Ref& ref) override;
  // Writers store a changed copy of the criteria in force, never null.
  void set(ReportCriteria criteria);
};

extern const ControllerProvider<ReportCriteriaController> reportCriteriaProvider;
// Starts on the spending-by-category report.
extern const SettableProvider<ReportKind> selectedReportProvider;
// True when the report covers all portfolios together; starts false.
extern const SettableProvider<bool> reportConsolidatedProvider;

}  // namespace pv
