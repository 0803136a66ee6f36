#include "ui/accounts/page/accounts_page_state.h"

#include <vector>

#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_ledger_state.h"
#include "ui/accounts/form/account_form_dialog.h"

namespace pv {

namespace {

class DialogOpener final : public AccountFormOpener {
 public:
  void openAddAccount(StateContainer& container, QWidget* parent) override { showAddAccountDialog(container, parent); }
  void openEditAccount(StateContainer& container, QWidget* parent, const Account& account) override {
    showEditAccountDialog(container, parent, account);
  }
};

}  // namespace

const ComputedProvider<std::shared_ptr<const AccountsLedger>> accountsPageLedgerProvider(
    QStringLiteral("accountsPageLedgerProvider"),
    [](Ref& ref) -> std::shared_ptr<const AccountsLedger> {
      const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
      if (!accounts.hasData()) return nullptr;
      return std::make_shared<const AccountsLedger>(watchAccountsLedger(ref, accounts.value()));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<AccountFormOpener>> accountFormOpenerProvider(
    QStringLiteral("accountFormOpenerProvider"), [](Ref&) -> std::shared_ptr<AccountFormOpener> { return std::make_shared<DialogOpener>(); });

}  // namespace pv
