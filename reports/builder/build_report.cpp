#include "reports/builder/build_report.h"

#include "reports/builder/account_report.h"
#include "reports/builder/budget_and_performance_reports.h"
#include "reports/builder/flow_reports.h"
#include "reports/builder/month_reports.h"
#include "reports/builder/report_style.h"
#include "reports/builder/totals_reports.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"

namespace pv {

ReportData buildReport(std::span<const CategoryBudget> budgets, ReportKind kind, const PerformanceReport* performance,
                       const ReportStyle& style, const FilteredReportView& view) {
  switch (kind) {
    case ReportKind::account:
      return accountReport(style, view);
    case ReportKind::category:
    case ReportKind::subcategory:
      return categoryReport(kind, style, view);
    case ReportKind::payee:
      return payeeReport(style, view);
    case ReportKind::cashflow:
      return cashflowReport(style, view);
    case ReportKind::last30Days:
      return last30DaysReport(style, view);
    case ReportKind::transactions:
      return transactionsReport(style, view);
    case ReportKind::categoryByMonth:
    case ReportKind::subcategoryByMonth:
    case ReportKind::payeeByMonth:
      return byMonthReport(kind, style, view);
    case ReportKind::budgetCategory:
    case ReportKind::budgetSubcategory:
      return budgetKindReport(kind, budgets, style, view);
    case ReportKind::performanceByInvestments:
      return performanceKindReport(performance, style);
  }
  return ReportData{.title = title(kind)};  // not a kind
}

}  // namespace pv
