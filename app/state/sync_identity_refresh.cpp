#include "app/state/state_container.h"
#include "app/state/sync_identity_refresh.h"

namespace pv {

const SettableProvider<int> syncIdentityRefreshProvider(QStringLiteral("syncIdentityRefreshProvider"), 0);

void refreshSyncIdentityValues(StateContainer& container) {
  container.set(syncIdentityRefreshProvider, container.read(syncIdentityRefreshProvider) + 1);
}

}  // namespace pv
