#include "ui/register/search/filter_words.h"

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

QString typeFilterLabel(TypeFilter type) {
  switch (type) {
    case TypeFilter::any: return QStringLiteral("Any");
    case TypeFilter::deposits: return QStringLiteral("Deposits");
    case TypeFilter::withdrawals: return QStringLiteral("Withdrawals");
    case TypeFilter::transfers: return QStringLiteral("Transfers");
  }
  return {};
}

QString transactionStateLabel(TransactionState state) {
  switch (state) {
    case TransactionState::uncleared: return QStringLiteral("Uncleared");
    case TransactionState::cleared: return QStringLiteral("Cleared");
    case TransactionState::reconciled: return QStringLiteral("Reconciled");
    case TransactionState::imported: return QStringLiteral("Imported");
  }
  return {};
}

QString filterPeriodLabel(PeriodType period) {
  switch (period) {
    case PeriodType::currentMonth: return QStringLiteral("This month");
    case PeriodType::previousMonth: return QStringLiteral("Last month");
    case PeriodType::last30Days: return QStringLiteral("Last 30 days");
    case PeriodType::currentYear: return QStringLiteral("This year");
    case PeriodType::last12Months: return QStringLiteral("Last 12 months");
    default: return periodLabel(period);
  }
}

DateRange resolveFilterPeriod(PeriodType period, QDate today, const FiscalYearStart& fiscalStart) {
  PeriodContext context;
  context.fiscalMonth = fiscalStart.month();
  context.fiscalDay = fiscalStart.day();
  return Period(period).resolve(today, context);
}

std::optional<PeriodType> matchFilterPeriod(const std::optional<DateRange>& range, QDate today,
                                            const FiscalYearStart& fiscalStart) {
  if (!range.has_value()) return std::nullopt;
  for (const PeriodType period : kFilterPeriods) {
    if (resolveFilterPeriod(period, today, fiscalStart) == *range) return period;
  }
  return std::nullopt;
}

QString dateRangeChipLabel(const DateRange& range, QDate today, const FiscalYearStart& fiscalStart,
                           const LoftdeskDateFormat& dateFormat) {
  if (const std::optional<PeriodType> period = matchFilterPeriod(range, today, fiscalStart)) {
    return filterPeriodLabel(*period);
  }
  return dateFormat.shortDate(range.start()) + QStringLiteral(" \u2013 ") + dateFormat.shortDate(range.end());
}

QString amountRangeLabel(const AmountRange& range, const MoneyStyle& style) {
  if (range.min.has_value() && range.max.has_value()) {
    return style.format(*range.min) + QStringLiteral(" \u2013 ") + style.format(*range.max);
  }
  if (range.max.has_value()) return QStringLiteral("\u2264 ") + style.format(*range.max);
  if (range.min.has_value()) return QStringLiteral("\u2265 ") + style.format(*range.min);
  return {};
}

}  // namespace pv
