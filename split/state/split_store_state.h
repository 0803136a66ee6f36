// The shared-expense store of the open document as a value of the state
// graph: loaded on first use and loaded afresh whenever another document is
// opened. The splits screens and the register's "Split bill" read this one
// store, so a change made in one shows in the other. Declarations only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class DatabaseSplitStore;

// Loading while no document is open.
extern const FutureProvider<std::shared_ptr<DatabaseSplitStore>> splitStoreProvider;

}  // namespace pv
