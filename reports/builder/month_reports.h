// The by-month kinds: each category, subcategory or payee's net amount per
// calendar month of the period, its monthly average and total, a total row
// and a bar chart of the month totals. Pure; any thread.
#pragma once

#include <QDate>

#include <optional>

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
enum class ReportKind;
struct ReportFilterCriteria;
struct ReportStyle;

// The months to average over: the period type's own count on the report's
// day while the date filter is on; none (the table's months) otherwise.
[[nodiscard]] std::optional<int> averagingDivisor(const ReportFilterCriteria& criteria, QDate today);

// `kind` is categoryByMonth, subcategoryByMonth or payeeByMonth.
[[nodiscard]] ReportData byMonthReport(ReportKind kind, const ReportStyle& style, const FilteredReportView& view);

}  // namespace pv
