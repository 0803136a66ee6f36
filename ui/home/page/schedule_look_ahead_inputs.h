// What the upcoming bills and forecast cards read of the state graph for
// the dashboard's snapshot. UI thread only.
#pragma once

#include <QDateTime>

#include "app/state/state_fwd.h"
#include "schedule/home/schedule_look_ahead.h"

namespace pv {

// Watches what it reads through `ref`; formula amounts are recorded here,
// through the app-wide amount source.
[[nodiscard]] ScheduleLookAheadInputs gatherScheduleLookAhead(Ref& ref, const QDateTime& now);

}  // namespace pv
