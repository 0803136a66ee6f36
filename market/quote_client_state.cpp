#include "market/quote_client_state.h"

#include "app/state/state_container.h"
#include "market/market_data_client.h"

namespace pv {

const ComputedProvider<std::shared_ptr<MarketDataClient>> quoteHttpClientProvider(
    QStringLiteral("quoteHttpClientProvider"), [](Ref&) { return std::shared_ptr<MarketDataClient>(); });

}  // namespace pv
