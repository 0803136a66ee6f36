#include "market/quote_providers.h"

#include <QNetworkAccessManager>

#include <array>
#include <functional>

#include "core/future_watch.h"
#include "market/api_keys.h"
#include "market/internal/market_request.h"
#include "market/internal/service_answers.h"
#include "market/market_data_client.h"
#include "network/network_thread.h"

namespace pv {
namespace {

using market::Headers;
using market::Json;
using market::Query;

// What one quote request sends, given the symbol's path segment (none when
// the symbol cannot be one), the raw symbol and the keys.
struct QuoteRequest {
  QString path;
  Query query;
  Headers headers;
};
using RequestRule = std::function<std::optional<QuoteRequest>(const QString& symbol, const QStringList& keys)>;
using AnswerRule = std::optional<Quote> (*)(const Json&);

struct SearchRule {
  QString path;
  // The query for the text and the key (empty for the keyless search).
  std::function<Query(const QString& text, const QString& key)> query;
  market::MatchMembers members;
  bool keyed;
  bool yahooHeaders;
};

Headers yahooHeaders() {
  return {{QByteArrayLiteral("User-Agent"),
           QByteArrayLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
                             "Gecko) Chrome/124.0.0.0 Safari/537.36")},
          {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}

// A path of `before`, the symbol as one segment and `after`.
std::optional<QString> pathWith(const QString& before, const QString& symbol, const QString& after = {}) {
  const std::optional<QString> segment = symbolPathSegment(symbol);
  if (!segment) return std::nullopt;
  return before + *segment + after;
}

QFuture<std::optional<Quote>> none() {
  return QtFuture::makeReadyFuture(std::optional<Quote>());
}

// One of the ten: its identity, its request and answer, and its search.
class ServiceProvider final : public QuoteProvider, public SymbolSearchProvider {
 public:
  ServiceProvider(QString id, QString displayName, int keyCount, QString MarketEndpoints::*base, RequestRule request,
                  AnswerRule answer, std::optional<SearchRule> search = std::nullopt,
                  QString MarketEndpoints::*searchBase = nullptr)
      : id_(std::move(id)),
        displayName_(std::move(displayName)),
        keyCount_(keyCount),
        base_(base),
        request_(std::move(request)),
        answer_(answer),
        search_(std::move(search)),
        searchBase_(searchBase != nullptr ? searchBase : base) {}

  [[nodiscard]] const QString& id() const override { return id_; }
  [[nodiscard]] const QString& displayName() const override { return displayName_; }
  [[nodiscard]] bool needsKey() const override { return keyCount_ > 0; }
  [[nodiscard]] const SymbolSearchProvider* symbolSearch() const override { return search_ ? this : nullptr; }

  [[nodiscard]] QFuture<std::optional<Quote>> fetchQuoteOrFault(const QString& symbol, const QStringList& keys,
                                                                MarketDataClient& client) const override {
    if (id_ == QLatin1String("yahoo")) {
      return thenOn(&client.network(), fetchYahooChartMeta(symbol, client), [](const std::optional<Json>& meta) {
        return meta ? market::readYahooMeta(*meta) : std::optional<Quote>();
      });
    }
    for (int i = 0; i < keyCount_; ++i) {
      if (keys.size() <= i || keys.at(i).isEmpty()) return none();
    }
    const std::optional<QuoteRequest> request = request_(symbol, keys);
    if (!request) return none();
    const AnswerRule answer = answer_;
    return market::getWithRetry<std::optional<Quote>>(
        client, market::serviceUrl(client.endpoints().*base_, request->path, request->query), request->headers,
        [answer](const Json& body) { return answer(body); });
  }

  [[nodiscard]] QFuture<std::vector<SymbolMatch>> searchSymbols(const QString& text, const QStringList& keys,
                                                                const MarketDataClient& client) const override {
    using Matches = std::vector<SymbolMatch>;
    if (!search_ || text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(Matches());
    const QString key = keys.isEmpty() ? QString() : keys.front();
    if (search_->keyed && key.isEmpty()) return QtFuture::makeReadyFuture(Matches());
    // A manager of the search's own on the network thread, closed once it
    // has answered.
    auto* network = newNetworkThreadManager();
    const QUrl url = market::serviceUrl(client.endpoints().*searchBase_, search_->path, search_->query(text, key));
    const Headers headers = search_->yahooHeaders ? yahooHeaders() : Headers();
    const market::MatchMembers members = search_->members;
    return continueOn(network, market::getJson(*network, url, headers, client.timeout()),
                      [network, members](const QFuture<Json>& answered) {
                        network->deleteLater();
                        if (!holdsValue(answered)) return Matches();
                        try {
                          return market::readMatches(answered.result(), members);
                        } catch (const market::MalformedAnswer&) {
                          return Matches();
                        }
                      });
  }

 private:
  QString id_;
  QString displayName_;
  int keyCount_;
  QString MarketEndpoints::*base_;
  RequestRule request_;
  AnswerRule answer_;
  std::optional<SearchRule> search_;
  QString MarketEndpoints::*searchBase_;
};

const QString& key(const QStringList& keys, int index) {
  return keys.at(index);
}

const ServiceProvider kYahoo(
    QStringLiteral("yahoo"), QStringLiteral("Yahoo Finance"), 0, &MarketEndpoints::yahooChart, nullptr, nullptr,
    SearchRule{QStringLiteral("/v1/finance/search"),
               [](const QString& text, const QString&) { return Query{{QStringLiteral("q"), text}}; },
               {"quotes", "symbol", "shortname", "longname", "exchDisp", "quoteType"}, false, true},
    &MarketEndpoints::yahooSearch);

const ServiceProvider kFinnhub(
    QStringLiteral("finnhub"), QStringLiteral("Finnhub"), 1, &MarketEndpoints::finnhub,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      return QuoteRequest{QStringLiteral("/api/v1/quote"),
                          {{QStringLiteral("symbol"), symbol}, {QStringLiteral("token"), key(keys, 0)}},
                          {}};
    },
    &market::readFinnhub,
    SearchRule{QStringLiteral("/api/v1/search"),
               [](const QString& text, const QString& token) {
                 return Query{{QStringLiteral("q"), text}, {QStringLiteral("token"), token}};
               },
               {"result", "symbol", "description", nullptr, nullptr, "type"}, true, false});

const ServiceProvider kAlphaVantage(
    QStringLiteral("alphavantage"), QStringLiteral("Alpha Vantage"), 1, &MarketEndpoints::alphaVantage,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      return QuoteRequest{QStringLiteral("/query"),
                          {{QStringLiteral("function"), QStringLiteral("GLOBAL_QUOTE")},
                           {QStringLiteral("symbol"), symbol},
                           {QStringLiteral("apikey"), key(keys, 0)}},
                          {}};
    },
    &market::readAlphaVantage,
    SearchRule{QStringLiteral("/query"),
               [](const QString& text, const QString& apiKey) {
                 return Query{{QStringLiteral("function"), QStringLiteral("SYMBOL_SEARCH")},
                              {QStringLiteral("keywords"), text},
                              {QStringLiteral("apikey"), apiKey}};
               },
               {"bestMatches", "1. symbol", "2. name", nullptr, "4. region", "3. type"}, true, false});

const ServiceProvider kTwelveData(
    QStringLiteral("twelvedata"), QStringLiteral("Twelve Data"), 1, &MarketEndpoints::twelveData,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      return QuoteRequest{QStringLiteral("/quote"),
                          {{QStringLiteral("symbol"), symbol}, {QStringLiteral("apikey"), key(keys, 0)}},
                          {}};
    },
    &market::readTwelveData,
    SearchRule{QStringLiteral("/symbol_search"),
               [](const QString& text, const QString&) { return Query{{QStringLiteral("symbol"), text}}; },
               {"data", "symbol", "instrument_name", nullptr, "exchange", "instrument_type"}, false, false});

const ServiceProvider kFmp(
    QStringLiteral("fmp"), QStringLiteral("Financial Modeling Prep"), 1, &MarketEndpoints::fmp,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      const std::optional<QString> path = pathWith(QStringLiteral("/api/v3/quote-short/"), symbol);
      if (!path) return std::nullopt;
      return QuoteRequest{*path, {{QStringLiteral("apikey"), key(keys, 0)}}, {}};
    },
    &market::readFmp);

const ServiceProvider kAlpaca(
    QStringLiteral("alpaca"), QStringLiteral("Alpaca"), 2, &MarketEndpoints::alpaca,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      const std::optional<QString> path = pathWith(QStringLiteral("/v2/stocks/"), symbol, QStringLiteral("/trades/latest"));
      if (!path) return std::nullopt;
      return QuoteRequest{*path,
                          {},
                          {{QByteArrayLiteral("APCA-API-KEY-ID"), key(keys, 0).toUtf8()},
                           {QByteArrayLiteral("APCA-API-SECRET-KEY"), key(keys, 1).toUtf8()}}};
    },
    &market::readAlpaca);

const ServiceProvider kPolygon(
    QStringLiteral("polygon"), QStringLiteral("Polygon.io"), 1, &MarketEndpoints::polygon,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      const std::optional<QString> path = pathWith(QStringLiteral("/v2/aggs/ticker/"), symbol, QStringLiteral("/prev"));
      if (!path) return std::nullopt;
      return QuoteRequest{*path, {{QStringLiteral("apiKey"), key(keys, 0)}}, {}};
    },
    &market::readPolygon);

const ServiceProvider kEodhd(
    QStringLiteral("eodhd"), QStringLiteral("EODHD"), 1, &MarketEndpoints::eodhd,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      const std::optional<QString> path = pathWith(QStringLiteral("/api/real-time/"), symbol, QStringLiteral(".US"));
      if (!path) return std::nullopt;
      return QuoteRequest{
          *path, {{QStringLiteral("api_token"), key(keys, 0)}, {QStringLiteral("fmt"), QStringLiteral("json")}}, {}};
    },
    &market::readEodhd);

const ServiceProvider kTiingo(
    QStringLiteral("tiingo"), QStringLiteral("Tiingo"), 1, &MarketEndpoints::tiingo,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      const std::optional<QString> path = pathWith(QStringLiteral("/iex/"), symbol);
      if (!path) return std::nullopt;
      return QuoteRequest{*path, {{QStringLiteral("token"), key(keys, 0)}}, {}};
    },
    &market::readTiingo);

const ServiceProvider kMarketstack(
    QStringLiteral("marketstack"), QStringLiteral("Marketstack"), 1, &MarketEndpoints::marketstack,
    [](const QString& symbol, const QStringList& keys) -> std::optional<QuoteRequest> {
      return QuoteRequest{QStringLiteral("/v1/eod/latest"),
                          {{QStringLiteral("access_key"), key(keys, 0)}, {QStringLiteral("symbols"), symbol}},
                          {}};
    },
    &market::readMarketstack);

const std::array<const QuoteProvider*, 10> kProviders = {&kYahoo, &kFinnhub, &kAlphaVantage, &kTwelveData, &kFmp,
                                                         &kAlpaca, &kPolygon, &kEodhd,        &kTiingo,     &kMarketstack};

// Searches the fall-back services from `index` on, one after another,
// appending to `found`.
QFuture<std::vector<SymbolMatch>> searchFrom(std::size_t index, QString text, ApiKeys keys,
                                             const MarketDataClient* client, std::vector<SymbolMatch> found) {
  for (; index < kProviders.size(); ++index) {
    if (kProviders[index] != &kYahoo && kProviders[index]->symbolSearch() != nullptr) break;
  }
  if (index >= kProviders.size()) return QtFuture::makeReadyFuture(std::move(found));
  const QuoteProvider& provider = *kProviders[index];
  const QStringList given = keysForProvider(provider, keys).value_or(QStringList());
  QFuture<std::vector<SymbolMatch>> searched = provider.symbolSearch()->searchSymbols(text, given, *client);
  return continueOn(&client->network(), std::move(searched),
                    [index, text, keys, client, found = std::move(found), &provider](
                        const QFuture<std::vector<SymbolMatch>>& done) mutable {
                      if (holdsValue(done)) {
                        for (const SymbolMatch& match : done.result()) found.push_back(match.withSource(provider.id()));
                      }
                      return searchFrom(index + 1, text, keys, client, std::move(found));
                    });
}

}  // namespace

QuoteProvider::~QuoteProvider() = default;

QFuture<std::optional<Quote>> QuoteProvider::fetchQuote(const QString& symbol, const QStringList& keys,
                                                        MarketDataClient& client) const {
  return recoverOn(&client.network(), fetchQuoteOrFault(symbol, keys, client), [] { return std::optional<Quote>(); });
}
SymbolSearchProvider::~SymbolSearchProvider() = default;

std::span<const QuoteProvider* const> quoteProviders() {
  return kProviders;
}

const QuoteProvider* quoteProviderById(const QString& id) {
  for (const QuoteProvider* provider : kProviders) {
    if (provider->id() == id) return provider;
  }
  return nullptr;
}

std::optional<QStringList> keysForProvider(const QuoteProvider& provider, const ApiKeys& keys) {
  const QString& id = provider.id();
  const auto one = [](const QString& text) -> std::optional<QStringList> {
    if (text.isEmpty()) return std::nullopt;
    return QStringList{text};
  };
  if (id == QLatin1String("yahoo")) return QStringList();
  if (id == QLatin1String("alpaca")) {
    if (keys.alpacaKeyId.isEmpty() || keys.alpacaSecret.isEmpty()) return std::nullopt;
    return QStringList{keys.alpacaKeyId, keys.alpacaSecret};
  }
  if (id == QLatin1String("finnhub")) return one(keys.finnhub);
  if (id == QLatin1String("alphavantage")) return one(keys.alphaVantage);
  if (id == QLatin1String("twelvedata")) return one(keys.twelveData);
  if (id == QLatin1String("fmp")) return one(keys.fmp);
  if (id == QLatin1String("polygon")) return one(keys.polygon);
  if (id == QLatin1String("eodhd")) return one(keys.eodhd);
  if (id == QLatin1String("tiingo")) return one(keys.tiingo);
  if (id == QLatin1String("marketstack")) return one(keys.marketstack);
  return std::nullopt;
}

QFuture<std::optional<Json>> fetchYahooChartMeta(const QString& symbol, MarketDataClient& client) {
  const std::optional<QString> path = pathWith(QStringLiteral("/v8/finance/chart/"), symbol);
  if (!path) return QtFuture::makeReadyFuture(std::optional<Json>());
  return market::getWithRetry<std::optional<Json>>(
      client,
      market::serviceUrl(client.endpoints().yahooChart, *path, {{QStringLiteral("interval"), QStringLiteral("1d")}}),
      yahooHeaders(), [](const Json& body) { return market::yahooChartMeta(body); });
}

QFuture<std::vector<SymbolMatch>> searchAcrossSources(const QString& text, const ApiKeys& keys,
                                                      const MarketDataClient& client) {
  using Matches = std::vector<SymbolMatch>;
  if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(Matches());
  const MarketDataClient* const shared = &client;
  return continueOn(&client.network(), kYahoo.searchSymbols(text, {}, client),
                    [text, keys, shared](const QFuture<Matches>& yahoo) {
                      Matches found;
                      if (holdsValue(yahoo)) {
                        for (const SymbolMatch& match : yahoo.result()) found.push_back(match.withSource(kYahoo.id()));
                      }
                      if (!found.empty()) return QtFuture::makeReadyFuture(std::move(found));
                      return searchFrom(0, text, keys, shared, {});
                    });
}

std::optional<QString> symbolPathSegment(const QString& symbol) {
  if (symbol == QLatin1String(".") || symbol == QLatin1String("..")) return std::nullopt;
  // "^" is no path character: it travels as %5E, which servers read as "^".
  return QString::fromLatin1(QUrl::toPercentEncoding(symbol, QByteArrayLiteral("=")));
}

}  // namespace pv
