#include "ui/accounts/accounts_navigation.h"

#include "app/navigation/destination_ids.h"
#include "app/state/state_container.h"
#include "ledger/register/register_state.h"

namespace pv {

void openAccountRegister(StateContainer& container, qint64 accountId) {
  container.controller(selectedAccountIdProvider).set(accountId);
  (void)goToDestination(container, DestinationId::register_);
}

}  // namespace pv
