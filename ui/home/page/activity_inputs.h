// What the activity cards read of the state graph for the dashboard's
// snapshot: names by id, the account money styles, the date format and the
// investment lists of the month-end valuations. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"
#include "schedule/home/activity_figures.h"

namespace pv {

// One copy of the investments, trades, price rows and cash-leg amounts,
// made when one of them changes and shared by every snapshot until then;
// a list still loading or failed is empty.
extern const ComputedProvider<std::shared_ptr<const InvestmentHistory>> investmentHistoryProvider;

// Watches what it reads through `ref`.
[[nodiscard]] ActivityInputs activityInputs(Ref& ref);

}  // namespace pv
