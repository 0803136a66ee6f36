// How each account's amounts are written, from the document's money styles
// (app/state/money_styles_state.h): the style of the account's currency,
// else the style of amounts without a currency. UI thread only.
#pragma once

#include <QtGlobal>

#include <optional>

#include "app/state/state_container.h"
#include "database/access/accounts/account_money_style.h"

namespace pv {

// By account id; none (pending) until the document's currencies first
// load; an unknown account has the no-currency style.
extern const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> accountMoneyStyleProvider;

}  // namespace pv
