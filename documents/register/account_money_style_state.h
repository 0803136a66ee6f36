// How each account's amounts are written, from the watched currencies: the
// style of the account's currency, else the document's default one (see
// documentMoneyStyles). UI thread only.
#pragma once

#include <QtGlobal>

#include <optional>

#include "app/state/state_container.h"
#include "database/access/accounts/account_money_style.h"

namespace pv {

template <class T>
class FutureProvider;

// The setting "document.defaultCurrencyId" as an id; none when absent,
// unreadable or not a number. Read again when the currencies change.
extern const FutureProvider<std::optional<qint64>> defaultCurrencyIdProvider;

// By account id; none (pending) while the accounts, the currencies or the
// default currency are loading or failed.
extern const Family<qint64, ComputedProvider<std::optional<MoneyStyle>>> accountMoneyStyleProvider;

}  // namespace pv
