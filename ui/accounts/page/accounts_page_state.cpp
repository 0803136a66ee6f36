#include "ui/accounts/page/accounts_page_state.h"

#include <vector>

#include "app/accounts/accounts_ledger.h"
#include "app/state/app_state.h"
#include "app/state/stream_value.h"
#include "documents/accounts/accounts_ledger_state.h"

namespace pv {

const ComputedProvider<std::shared_ptr<const AccountsLedger>> accountsPageLedgerProvider(
    QStringLiteral("accountsPageLedgerProvider"),
    [](Ref& ref) -> std::shared_ptr<const AccountsLedger> {
      const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
      if (!accounts.hasData()) return nullptr;
      return std::make_shared<const AccountsLedger>(watchAccountsLedger(ref, accounts.value()));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<AccountFormOpener>> accountFormOpenerProvider(
    QStringLiteral("accountFormOpenerProvider"), [](Ref&) -> std::shared_ptr<AccountFormOpener> { return nullptr; });

}  // namespace pv
