// The budget kinds (actual against budgeted per category or subcategory)
// and the investment performance kind, laid out as grids of finished text.
// Pure; any thread.
#pragma once

#include <span>

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
enum class ReportKind;
struct CategoryBudget;
struct PerformanceReport;
struct ReportStyle;

// `kind` is budgetCategory or budgetSubcategory; `budgets` those in scope.
[[nodiscard]] ReportData budgetKindReport(ReportKind kind, std::span<const CategoryBudget> budgets,
                                          const ReportStyle& style, const FilteredReportView& view);

// `performance` none: no rows and no total.
[[nodiscard]] ReportData performanceKindReport(const PerformanceReport* performance, const ReportStyle& style);

}  // namespace pv
