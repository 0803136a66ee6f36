// Downloading exchange rates: each currency against the base one pair at a
// time from the chart service, 250 ms apart, then one request to the
// reference-rate service for every code the chart service did not answer.
// Rates are dated with today's local day. Nothing here fails: every failure
// is a missing rate. The futures of one pair or reference request finish
// on the client's manager's thread; the whole fetch runs its steps on the
// UI thread over a manager on the network thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/decimal.h"
#include "core/resilience.h"
#include "market/market_data_client.h"

namespace pv {

class Clock;

// How many units of `code` one unit of the base buys, as the service gave it.
struct FetchedRate {
  QString code;
  Decimal rate;

  friend bool operator==(const FetchedRate&, const FetchedRate&) = default;
};

// The answer of a whole fetch, and of the reference-rate request alike.
struct FrankfurterResult {
  QDate date;
  std::vector<FetchedRate> rates;
};

// (base code, codes) to the rates found, or none when none was found.
using FxFetcher =
    std::function<QFuture<std::optional<FrankfurterResult>>(const QString& baseCode, const QStringList& codes)>;

inline constexpr std::chrono::milliseconds kFxPairGap{250};

// The pair requests through the chart service's quote provider ("yahoo").
class YahooCurrencyProvider {
 public:
  [[nodiscard]] static const QString& id();
  // The chart price of the symbol base + code + "=X"; none when it is
  // missing, not a number or zero, and for any failure once the retries are
  // spent. Never fails.
  [[nodiscard]] static QFuture<std::optional<Decimal>> fetchRate(const QString& baseCode, const QString& code,
                                                                 MarketDataClient& client);
};

// One GET of "/latest" with "from" and "to" (the codes joined by ","),
// inside the shared retry. None once the retries end in a failure; today
// and no rates at once for no codes. Never fails.
[[nodiscard]] QFuture<std::optional<FrankfurterResult>> fetchFrankfurterRates(const QString& baseCode,
                                                                              const QStringList& codes,
                                                                              MarketDataClient& client);

// What a download opens its own client with. The clock must outlive every
// fetch started with it.
struct FxServiceSetup {
  Clock* clock = nullptr;
  MarketEndpoints endpoints = MarketEndpoints::builtIn();
  RetryPolicy policy = RetryPolicy();
  std::chrono::milliseconds timeout = kMarketRequestTimeout;
};

// The pairs in order, then the reference rates for the codes still missing,
// over one network manager of its own, closed when the fetch ends. Today
// and no rates for no codes; none when nothing was answered.
[[nodiscard]] QFuture<std::optional<FrankfurterResult>> fetchFxRatesWithFallback(const QString& baseCode,
                                                                                 const QStringList& codes,
                                                                                 const FxServiceSetup& setup);
// The production fetcher over `setup`.
[[nodiscard]] FxFetcher fxFetcherFor(FxServiceSetup setup);

namespace market {
// The exchange-rate number rule: null and absent stay none; a JSON number is
// read from the shortest text of its double (not exactly, as the quotes
// are); any other value from its text, none when that is not a number.
[[nodiscard]] std::optional<Decimal> fxNum(const nlohmann::ordered_json* value);
// "yyyy-MM-dd" as exactly three integer parts; none for anything else.
[[nodiscard]] std::optional<QDate> parseDateOnly(const std::optional<QString>& text);
// Today's local calendar day by the clock.
[[nodiscard]] QDate localToday(const Clock& clock);
}  // namespace market

}  // namespace pv
