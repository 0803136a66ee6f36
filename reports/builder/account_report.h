// The account balances kind: one row per listed account with its group,
// bank and balance in its own currency, subtotals per account group and a
// plain or converted grand total. Pure; any thread.
#pragma once

#include "reports/builder/report_data.h"

namespace pv {

class FilteredReportView;
struct ReportStyle;

// Balances over all of each account's transactions, whatever the period and
// the transaction filters; the accounts are the view's reportAccounts.
[[nodiscard]] ReportData accountReport(const ReportStyle& style, const FilteredReportView& view);

}  // namespace pv
