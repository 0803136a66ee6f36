// What the accounts page reads from the state graph besides the streams:
// the ledger of every live account, and the opener of the add-account
// dialog. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct Account;
struct AccountsLedger;

// The ledger of the accounts stream's accounts; null while they load or
// failed. Dropped when nothing watches it.
extern const ComputedProvider<std::shared_ptr<const AccountsLedger>> accountsPageLedgerProvider;

// Opens the account form over `parent`: empty, or filled with `account`.
// The container outlives the form.
class AccountFormOpener {
 public:
  virtual ~AccountFormOpener() = default;
  virtual void openAddAccount(StateContainer& container, QWidget* parent) = 0;
  virtual void openEditAccount(StateContainer& container, QWidget* parent, const Account& account) = 0;
};

// The account form dialog; none leaves "Add account" and the rows inert.
extern const ComputedProvider<std::shared_ptr<AccountFormOpener>> accountFormOpenerProvider;

}  // namespace pv
