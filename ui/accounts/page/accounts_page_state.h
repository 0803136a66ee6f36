// What the accounts page reads from the state graph besides the streams:
// the ledger of every live account, and the opener of the add-account
// dialog. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_container.h"

class QWidget;

namespace pv {

struct AccountsLedger;

// The ledger of the accounts stream's accounts; null while they load or
// failed. Dropped when nothing watches it.
extern const ComputedProvider<std::shared_ptr<const AccountsLedger>> accountsPageLedgerProvider;

// Opens the add-account dialog over `parent`.
class AccountFormOpener {
 public:
  virtual ~AccountFormOpener() = default;
  virtual void openAddAccount(QWidget* parent) = 0;
};

// None until the account form exists: "Add account" then does nothing.
extern const ComputedProvider<std::shared_ptr<AccountFormOpener>> accountFormOpenerProvider;

}  // namespace pv
