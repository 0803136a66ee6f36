// One run of quote updates over the open document's investments: one queue
// per market-data service, the queues side by side, the requests of one
// queue one after another with a pause between them, and one price row per
// investment for today's local day. The queues are asynchronous steps on the
// UI thread's event loop; the price writes run on the document's database
// worker. Every future here finishes on the UI thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "market/api_keys.h"
#include "market/quote.h"

namespace pv {

class AppDatabase;
class Clock;
class MarketDataClient;
class QuoteProvider;
struct Investment;

struct QuoteUpdateResult {
  int attempted = 0;  // investments that took part, priced or not
  int updated = 0;    // price rows written
  // Provider ids that name no service, with the number of taking-part
  // investments carrying each, in order of first appearance.
  std::vector<std::pair<QString, int>> unknownSources;
  // Provider ids whose service could not be reached (no connection, no
  // answer in time) for at least one investment, in order of first failure.
  std::vector<QString> unreachable = {};
  friend bool operator==(const QuoteUpdateResult&, const QuoteUpdateResult&) = default;
};

inline constexpr std::chrono::milliseconds kQuotePause{300};

// Asks `provider` for a quote: none when there is no quote to be had, a
// failure with the fault of a request that went wrong.
using QuoteFetcher = std::function<QFuture<std::optional<Quote>>(const QuoteProvider& provider, const QString& symbol,
                                                                 const QStringList& keys, MarketDataClient& client)>;
// Opens the client of a run that was given none; dropping the last
// reference closes it.
using QuoteClientOpener = std::function<std::shared_ptr<MarketDataClient>()>;

class QuoteService {
 public:
  // `database` and `clock` must outlive every run. The clock times the
  // pauses and tells "today" at each write.
  QuoteService(AppDatabase& database, Clock& clock, std::chrono::milliseconds pause = kQuotePause);

  // The provider's own fetchQuoteOrFault by default.
  void setFetcher(QuoteFetcher fetcher) { fetcher_ = std::move(fetcher); }
  // A network manager of its own on the network thread, with the built-in
  // addresses, by default.
  void setClientOpener(QuoteClientOpener opener) { opener_ = std::move(opener); }

  // Prices every investment that downloads automatically and names a
  // provider. A given client is used and left open; without one a client is
  // opened for the run and closed when it ends, whatever the outcome. A
  // failed price write ends its own queue; once the others have ended the
  // run fails with it (rows already written stay).
  [[nodiscard]] QFuture<QuoteUpdateResult> updateQuotes(std::vector<Investment> investments, ApiKeys keys,
                                                        std::shared_ptr<MarketDataClient> client = nullptr);

 private:
  AppDatabase& db_;
  Clock& clock_;
  std::chrono::milliseconds pause_;
  QuoteFetcher fetcher_;
  QuoteClientOpener opener_;
};

}  // namespace pv
