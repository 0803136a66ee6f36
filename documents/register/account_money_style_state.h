// How each account's amounts are written, from the watched currencies: the
// style of the account's currency, else the document's default one (see
// documentMoneyStyles). UI thread only.
#pragma once

#include <QtGlobal>

#include <optional>

#include "app/state/state_container.h"
#include "database/access/accounts/account_money_style.h"

namespace pv {

// By account id; none (pending) while the accounts or the currencies are
// loading or failed.
extern const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> accountMoneyStyleProvider;

}  // namespace pv
