// The seeding of an empty document's banks table from the bank catalogue:
// once per open document, the first time something watches it. UI thread
// only.
#pragma once

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

// Loading while the seeding runs; true once it has run (the table may have
// held rows already, and then nothing was written); the failure when the
// catalogue cannot be read or the write fails, with nothing written.
extern const FutureProvider<bool> bankSeedProvider;

}  // namespace pv
