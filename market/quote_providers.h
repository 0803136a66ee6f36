// The adapters to the ten market-data services: a quote of one symbol from
// each, a symbol search from four, and the search across them. Providers are
// stateless constants; any number of requests may run at once. Every future
// here finishes on the thread of the client's manager, from its event loop;
// a search's own managers are on the network thread. No request's URL,
// headers or key is ever logged or put in a failure.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "market/quote.h"

namespace pv {

struct ApiKeys;
class MarketDataClient;
class SymbolSearchProvider;

namespace market {
using Json = nlohmann::ordered_json;
}

class QuoteProvider {
 public:
  virtual ~QuoteProvider();
  [[nodiscard]] virtual const QString& id() const = 0;
  [[nodiscard]] virtual const QString& displayName() const = 0;
  [[nodiscard]] virtual bool needsKey() const = 0;
  // The quote, or none when the symbol or a key rules the request out. Fails
  // with the error of the request once the retries are spent, and with one
  // of its own for an answer it cannot read. `keys` are keysForProvider's.
  [[nodiscard]] virtual QFuture<std::optional<Quote>> fetchQuoteOrFault(const QString& symbol, const QStringList& keys,
                                                                        MarketDataClient& client) const = 0;
  // fetchQuoteOrFault with none for every failure. Never fails.
  [[nodiscard]] QFuture<std::optional<Quote>> fetchQuote(const QString& symbol, const QStringList& keys,
                                                         MarketDataClient& client) const;
  // The provider's symbol search, when it has one.
  [[nodiscard]] virtual const SymbolSearchProvider* symbolSearch() const { return nullptr; }
};

class SymbolSearchProvider {
 public:
  virtual ~SymbolSearchProvider();
  // The service's matches in its order, each with an empty source; the empty
  // list for a blank text and for any failure. One request of its own
  // network manager (closed when done), no retry. Never fails.
  [[nodiscard]] virtual QFuture<std::vector<SymbolMatch>> searchSymbols(const QString& text, const QStringList& keys,
                                                                        const MarketDataClient& client) const = 0;
};

// The ten, in their fixed order: yahoo, finnhub, alphavantage, twelvedata,
// fmp, alpaca, polygon, eodhd, tiingo, marketstack.
[[nodiscard]] std::span<const QuoteProvider* const> quoteProviders();
// Exact, case-sensitive; none for any other text, the empty one included.
[[nodiscard]] const QuoteProvider* quoteProviderById(const QString& id);
// The keys the provider needs from `keys`: empty for yahoo; [key id, secret]
// for alpaca when both are set; [its key] for the others when set; none when
// the service cannot be used (a missing key, an unknown id).
[[nodiscard]] std::optional<QStringList> keysForProvider(const QuoteProvider& provider, const ApiKeys& keys);

// The "meta" object of Yahoo Finance's chart answer for `symbol`, or none
// when a step of it is missing. Inside the shared retry; once the retries
// are spent the fault passes to the caller.
[[nodiscard]] QFuture<std::optional<market::Json>> fetchYahooChartMeta(const QString& symbol,
                                                                       MarketDataClient& client);

// Yahoo Finance's matches (source "yahoo") when it finds any; else those of
// Finnhub, Alpha Vantage and Twelve Data, asked one after another, each with
// its provider's id as source. Never fails.
[[nodiscard]] QFuture<std::vector<SymbolMatch>> searchAcrossSources(const QString& text, const ApiKeys& keys,
                                                                    const MarketDataClient& client);

// A symbol as one encoded path segment: every character but letters, digits
// and "-._~=" percent-encoded ("^" as %5E, its one form in a path). None for
// "." and "..", which would name another path.
[[nodiscard]] std::optional<QString> symbolPathSegment(const QString& symbol);

}  // namespace pv
