// The HTTP client that quote runs share, as a state value. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class MarketDataClient;

// Always null: each quote run then opens a client of its own and closes it
// when the run ends.
extern const ComputedProvider<std::shared_ptr<MarketDataClient>> quoteHttpClientProvider;

}  // namespace pv
