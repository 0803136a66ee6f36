// The kinds that follow money through time: cash flow per period with its
// running total, the last 30 days per day with their transaction counts,
// and the transaction list. Each has a screen grid and a CSV grid. Pure;
// any thread.
#pragma once

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
struct ReportStyle;

[[nodiscard]] ReportData cashflowReport(const ReportStyle& style, const FilteredReportView& view);
// Over the 30 days before the view's day through that day.
[[nodiscard]] ReportData last30DaysReport(const ReportStyle& style, const FilteredReportView& view);
[[nodiscard]] ReportData transactionsReport(const ReportStyle& style, const FilteredReportView& view);

}  // namespace pv
