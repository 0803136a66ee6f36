// The accounts ledger as the screens watch it: the document's transactions,
// split lines, currencies and latest exchange rates turned into balances
// and a ledger, rebuilt whenever one of them changes. The rates and the
// base currency are the currency state values (investments/state/currency_state.h),
// the holdings values accountHoldingsValueProvider (investment_state.h).
// UI thread only.
#pragma once

#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"

namespace pv {

// The ledger of `accounts` with balances worked out from the whole
// document (accountBalances) and the imported counts; `ref` rebuilds on any
// change of what it reads. Transactions and split lines still loading read
// as none.
[[nodiscard]] AccountsLedger watchAccountsLedger(Ref& ref, std::vector<Account> accounts);

// The ledger of `accounts` with balances the caller worked out.
[[nodiscard]] AccountsLedger accountsLedgerFrom(Ref& ref, std::vector<Account> accounts,
                                                const AccountBalances& balances, std::span<const FxRate> rates,
                                                std::map<qint64, qint64> importedCounts = {});

}  // namespace pv
