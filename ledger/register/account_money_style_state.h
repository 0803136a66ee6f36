// How each account's amounts are written in the register: the document's
// style of the account (accountMoneyStyleProvider of
// investments/state/money_styles_state.h), none while it is pending. UI thread only.
#pragma once

#include <QtGlobal>

#include <optional>

#include "app/state/state_fwd.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

// By account id; none (pending) until the document's currencies first
// load; an unknown account has the no-currency style.
extern const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> registerAccountMoneyStyleProvider;

}  // namespace pv
