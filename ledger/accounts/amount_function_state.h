// The amount formula functions as state values: the source the transaction
// dialog's and the schedule form's formulas read Balance and Interest from,
// and the schedule amount source of the register's bills and the schedule
// screens. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class AmountFunctionSource;
class ScheduleAmountSource;

// A new source, with empty caches, whenever the scoped accounts, the
// transactions, the split lines, the schedules, the accounts' money styles,
// the date format or the home clock change. Lists still loading are empty
// and the source is then not ready. Never null.
extern const ComputedProvider<std::shared_ptr<AmountFunctionSource>> amountFunctionSourceProvider;

// The schedules context of amountFunctionSourceProvider while at least one
// schedule has a formula; null otherwise, so that its users do not follow
// every change of the ledger. Keeps its source alive.
extern const ComputedProvider<std::shared_ptr<ScheduleAmountSource>> scheduleAmountSourceProvider;

// scheduleAmountSourceProvider as read now, but none while the ledger's lists
// load: their formulas would read empty lists.
[[nodiscard]] std::shared_ptr<ScheduleAmountSource> readyScheduleAmountSource(StateContainer& state);

}  // namespace pv
