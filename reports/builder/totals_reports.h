// The category, subcategory and payee kinds: income, expense and net per
// name over the period in the base currency, a total row, and pies of the
// shown rows. Pure; any thread.
#pragma once

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
enum class ReportKind;
struct ReportStyle;

// `kind` is category or subcategory.
[[nodiscard]] ReportData categoryReport(ReportKind kind, const ReportStyle& style, const FilteredReportView& view);
[[nodiscard]] ReportData payeeReport(const ReportStyle& style, const FilteredReportView& view);

}  // namespace pv
