// Raised after this device's sync identity was wiped: the values that read
// the identity from the keychain (this device's enrolment id, the account
// key marks, the refused document marks, the document discovery) watch it
// and are read anew. UI thread only.
#pragma once

#include "app/state/state_fwd.h"

namespace pv {

extern const SettableProvider<int> syncIdentityRefreshProvider;

// Has every value that watches the counter read again.
void refreshSyncIdentityValues(StateContainer& container);

}  // namespace pv
