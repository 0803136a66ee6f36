// The coming bills each account's register shows after its last line. None
// yet: the bills of the schedules come with the register's bill lines.
#pragma once

#include <QtGlobal>

#include <vector>

#include "app/state/async_value.h"
#include "app/state/state_container.h"
#include "database/access/register/register_rows.h"

namespace pv {

// By account id.
extern const Family<qint64, ComputedProvider<AsyncValue<std::vector<BillOccurrence>>>> registerBillsProvider;

}  // namespace pv
