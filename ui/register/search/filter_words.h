// The words of the register's search and filters: the type and state
// labels, the five periods the filters offer, and the labels of a date
// range and an amount range. Pure; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

#include "core/enums.h"
#include "core/period.h"
#include "database/values/register/register_query.h"

namespace pv {

class FiscalYearStart;
class LoftdeskDateFormat;
struct MoneyStyle;

// "Any", "Deposits", "Withdrawals", "Transfers".
[[nodiscard]] QString typeFilterLabel(TypeFilter type);
// "Uncleared", "Cleared", "Reconciled", "Imported".
[[nodiscard]] QString transactionStateLabel(TransactionState state);

// The periods of the filters, in the order they are offered and matched.
inline constexpr std::array<PeriodType, 5> kFilterPeriods = {PeriodType::currentMonth, PeriodType::previousMonth,
                                                             PeriodType::last30Days, PeriodType::currentYear,
                                                             PeriodType::last12Months};
// "This month", "Last month", "Last 30 days", "This year", "Last 12 months";
// only the five above.
[[nodiscard]] QString filterPeriodLabel(PeriodType period);
// The period's days as of `today`.
[[nodiscard]] DateRange resolveFilterPeriod(PeriodType period, QDate today, const FiscalYearStart& fiscalStart);
// The first of the five whose days as of `today` are exactly the range's;
// none for no range or when none fits.
[[nodiscard]] std::optional<PeriodType> matchFilterPeriod(const std::optional<DateRange>& range, QDate today,
                                                          const FiscalYearStart& fiscalStart);

// The period's label when one matches, else both days in the short form
// joined by " – ".
[[nodiscard]] QString dateRangeChipLabel(const DateRange& range, QDate today, const FiscalYearStart& fiscalStart,
                                         const LoftdeskDateFormat& dateFormat);
// "{min} – {max}", "≤ {max}" or "≥ {min}", each amount in `style`; empty
// for a range without bounds.
[[nodiscard]] QString amountRangeLabel(const AmountRange& range, const MoneyStyle& style);

}  // namespace pv
