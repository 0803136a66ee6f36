// The Reports section's day and custom-period label, read from the state:
// today's local date from the home clock, the fiscal-year start (1 January
// while it loads) and the user's date order. UI thread.
#pragma once

#include <QDate>
#include <QString>

namespace pv {

class Period;
class StateContainer;
struct PeriodContext;

[[nodiscard]] QDate reportToday(StateContainer& container);
// The fiscal-year start of the open document, 1 January while it loads.
[[nodiscard]] PeriodContext reportPeriodContext(StateContainer& container);
// The first and last day of `period`, " – " between them.
[[nodiscard]] QString customRangeLabel(StateContainer& container, const Period& period);

}  // namespace pv
