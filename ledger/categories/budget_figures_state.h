// The budget-versus-actual figures of the active portfolio's categories for
// their current windows, in the base currency, as a value of the state
// graph. UI thread only.
#pragma once

#include <span>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class AsyncValue;
class BaseConverter;
class BudgetFigures;
struct Account;

// The converter to the base currency for those accounts, at the latest
// rates; watching them, so the caller follows rate and base changes.
[[nodiscard]] BaseConverter budgetConverterFor(Ref& ref, std::span<const Account> accounts);

// Loading until the categories and the month amounts have come; their error
// (the categories' first) otherwise. Transactions, split lines and accounts
// not loaded yet count as none. The moment is read from homeClockProvider at
// each computation. Dropped when nothing watches it.
extern const ComputedProvider<AsyncValue<BudgetFigures>> budgetFiguresProvider;

}  // namespace pv
