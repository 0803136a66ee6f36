// How each market-data service's answer reads: the quote of its quote
// request and the matches of its symbol search. Each throws MalformedAnswer
// for an answer of another shape and gives none where the service says it
// has no quote. Pure; any thread.
#pragma once

#include <optional>
#include <vector>

#include "market/internal/market_json.h"
#include "market/quote.h"

namespace pv::market {

[[nodiscard]] std::optional<Quote> readYahooMeta(const Json& meta);
[[nodiscard]] std::optional<Json> yahooChartMeta(const Json& body);
[[nodiscard]] std::optional<Quote> readFinnhub(const Json& body);
[[nodiscard]] std::optional<Quote> readAlphaVantage(const Json& body);
[[nodiscard]] std::optional<Quote> readTwelveData(const Json& body);
[[nodiscard]] std::optional<Quote> readFmp(const Json& body);
[[nodiscard]] std::optional<Quote> readAlpaca(const Json& body);
[[nodiscard]] std::optional<Quote> readPolygon(const Json& body);
[[nodiscard]] std::optional<Quote> readEodhd(const Json& body);
[[nodiscard]] std::optional<Quote> readTiingo(const Json& body);
[[nodiscard]] std::optional<Quote> readMarketstack(const Json& body);

// The members a search answer's matches are read from.
struct MatchMembers {
  const char* list;
  const char* symbol;
  const char* name;
  const char* fallbackName;  // read when `name` is absent; may be null
  const char* exchange;      // may be null: always empty
  const char* type;
};
// The matches in the service's order, with an empty source; a body that is
// not an object or has no list throws.
[[nodiscard]] std::vector<SymbolMatch> readMatches(const Json& body, const MatchMembers& members);

}  // namespace pv::market
