// The last stage of a report run: the kind's aggregation over the filtered
// view, laid out as finished text (grids, chart, fallback notes). No state
// and no side effects; synchronous, on the thread that calls it.
#pragma once

#include <optional>
#include <span>

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
enum class ReportKind;
struct CategoryBudget;
struct PerformanceReport;
struct ReportStyle;

// `budgets` (those in scope; used by the budget kinds) and `performance`
// (used by the investment kind) count as empty when absent. Never throws for
// want of names, styles, budgets or rates: each has its fallback.
[[nodiscard]] ReportData buildReport(std::span<const CategoryBudget> budgets, ReportKind kind,
                                     const PerformanceReport* performance, const ReportStyle& style,
                                     const FilteredReportView& view);

}  // namespace pv
