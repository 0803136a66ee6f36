#include "ui/reports/filters/report_period_texts.h"

#include <QDateTime>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/state/async_value.h"
#include "app/state/ledger_values.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/period.h"
#include "reports/filters/filter_texts.h"
#include "schedule/home/home_clock.h"

namespace pv {

QDate reportToday(StateContainer& container) { return container.read(homeClockProvider)->now().toLocalTime().date(); }

PeriodContext reportPeriodContext(StateContainer& container) {
  const AsyncValue<FiscalYearStart> start = container.read(fiscalYearStartProvider);
  const FiscalYearStart fiscal = start.hasData() ? start.value() : FiscalYearStart();
  return PeriodContext{.fiscalMonth = fiscal.month(), .fiscalDay = fiscal.day()};
}

QString customRangeLabel(StateContainer& container, const Period& period) {
  const LoftdeskDateFormat format = container.read(loftdeskDateFormatProvider);
  const PeriodContext context = reportPeriodContext(container);
  return customRangeLabel(period, reportToday(container), context.fiscalMonth, context.fiscalDay,
                          [&format](const QDate& day) { return format.shortDate(day); });
}

}  // namespace pv
