// The coming bills each account's register shows after its last line: the
// occurrences of the schedules touching the account through the chosen
// number of months. UI thread only.
#pragma once

#include <QtGlobal>

#include <vector>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "database/values/register/register_rows.h"

namespace pv {

// By account id. Never loading: while the month count or the schedules
// load there are no bills. The clock is read, not watched, when built.
extern const Family<qint64, ComputedProvider<AsyncValue<std::vector<BillOccurrence>>>> registerBillsProvider;

}  // namespace pv
