// The filters panel: a dialog over the reports page holding the filter
// buttons and the closed-accounts switch. It draws the stored criteria and
// the selected kind and writes each change into the criteria at once; there
// is nothing to cancel. UI thread.
#pragma once

#include <QDialog>

#include "ui/reports/filters/report_filter_buttons.h"

class QCheckBox;

namespace pv {

// Object names "report-filters-panel", "report-filters-include-closed",
// "report-filters-done".
class ReportFiltersPanel final : public QDialog {
 public:
  ReportFiltersPanel(StateContainer& container, ReportFilterRows rows, QWidget* parent = nullptr);

  [[nodiscard]] ReportFilterButtons& buttons() const noexcept { return *buttons_; }

 private:
  StateContainer& container_;
  ReportFilterButtons* buttons_;
  QCheckBox* includeClosed_;
};

// Shows the panel modally over `context`; returns when it closes.
void showReportFiltersPanel(QWidget* context, StateContainer& container, ReportFilterRows rows);

}  // namespace pv
