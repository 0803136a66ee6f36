#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/tests/test_application.h"
#include "database/tests/qt_printing.h"
#include "market/api_keys.h"
#include "market/market_data_client.h"
#include "market/quote_providers.h"
#include "market/tests/market_test_support.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using market_testing::kNoJitter;
using testing::ScriptedHttpService;
using testing::ScriptedReply;
using testsupport::spinUntil;

std::optional<Quote> quote(const char* price, const char* change = "0", const char* open = "0") {
  return Quote(*Decimal::parse(std::string_view(price)), *Decimal::parse(std::string_view(change)),
               *Decimal::parse(std::string_view(open)));
}

std::string describeQuote(const std::optional<Quote>& q) {
  if (!q) return "none";
  return q->price.toStdString() + " " + q->change.toStdString() + " " + q->open.toStdString();
}

class QuoteProviders : public ::testing::Test {
 protected:
  QuoteProviders() { testsupport::ensureApplication(); }

  std::optional<Quote> fetch(ScriptedHttpService& service, const char* id, const QString& symbol,
                             const QStringList& keys, std::chrono::milliseconds timeout = kMarketRequestTimeout) {
    MarketDataClient client(network, clock, MarketEndpoints::allAt(service.origin()), kNoJitter, timeout);
    QFuture<std::optional<Quote>> fetched = quoteProviderById(QString::fromLatin1(id))->fetchQuote(symbol, keys, client);
    EXPECT_TRUE(spinUntil([&] { return fetched.isFinished(); }));
    return fetched.result();
  }
  std::vector<SymbolMatch> search(ScriptedHttpService& service, const QString& text, const ApiKeys& keys) {
    MarketDataClient client(network, clock, MarketEndpoints::allAt(service.origin()), kNoJitter);
    QFuture<std::vector<SymbolMatch>> found = searchAcrossSources(text, keys, client);
    EXPECT_TRUE(spinUntil([&] { return found.isFinished(); }));
    return found.result();
  }

  QNetworkAccessManager network;
  SystemClock clock;
};

TEST(QuoteProviderList, IdsNamesAndKeys) {
  QStringList ids;
  for (const QuoteProvider* provider : quoteProviders()) ids.push_back(provider->id());
  EXPECT_EQ(ids, QString("yahoo finnhub alphavantage twelvedata fmp alpaca polygon eodhd tiingo marketstack").split(' '));
  EXPECT_EQ(quoteProviderById(QStringLiteral("Yahoo")), nullptr);
  EXPECT_EQ(quoteProviderById(QString()), nullptr);
  const QuoteProvider& yahoo = *quoteProviderById(QStringLiteral("yahoo"));
  EXPECT_FALSE(yahoo.needsKey());
  EXPECT_EQ(yahoo.displayName(), QStringLiteral("Yahoo Finance"));
  EXPECT_EQ(quoteProviderById(QStringLiteral("fmp"))->displayName(), QStringLiteral("Financial Modeling Prep"));
  QStringList searching;
  for (const QuoteProvider* provider : quoteProviders()) {
    if (provider->id() != QLatin1String("yahoo")) {
      EXPECT_TRUE(provider->needsKey()) << provider->id().toStdString();
    }
    if (provider->symbolSearch() != nullptr) searching.push_back(provider->id());
  }
  EXPECT_EQ(searching, QString("yahoo finnhub alphavantage twelvedata").split(' '));

  ApiKeys keys;
  const QuoteProvider& alpaca = *quoteProviderById(QStringLiteral("alpaca"));
  EXPECT_EQ(keysForProvider(yahoo, keys), std::optional<QStringList>(QStringList()));
  EXPECT_EQ(keysForProvider(*quoteProviderById(QStringLiteral("tiingo")), keys), std::nullopt);
  keys.alpacaKeyId = QStringLiteral("id");
  EXPECT_EQ(keysForProvider(alpaca, keys), std::nullopt) << "the secret is missing";
  keys.alpacaSecret = QStringLiteral("secret");
  EXPECT_EQ(keysForProvider(alpaca, keys), std::optional<QStringList>(QStringList{QStringLiteral("id"), QStringLiteral("secret")}));
  keys.tiingo = QStringLiteral("t");
  EXPECT_EQ(keysForProvider(*quoteProviderById(QStringLiteral("tiingo")), keys),
            std::optional<QStringList>(QStringList{QStringLiteral("t")}));
}

// Each service: the request exactly as sent, and its answer read.
TEST_F(QuoteProviders, EachServiceSendsItsRequestAndReadsItsAnswer) {
  struct Case {
    const char* id;
    QStringList keys;
    const char* body;
    const char* target;
    std::optional<Quote> expected;
  };
  const QStringList k{QStringLiteral("K1")};
  const Case cases[] = {
      {"yahoo", {}, R"({"chart":{"result":[{"meta":{"regularMarketPrice":101.25,"previousClose":100,"regularMarketOpen":100.5}}]}})",
       "/v8/finance/chart/ACME?interval=1d", quote("101.25", "1.25", "100.5")},
      {"finnhub", k, R"({"c":12.3,"d":-0.2,"o":12.4})", "/api/v1/quote?symbol=ACME&token=K1", quote("12.3", "-0.2", "12.4")},
      {"alphavantage", k, R"({"Global Quote":{"05. price":"10.5000","09. change":"0.25","02. open":"10.1","03. high":"11"}})",
       "/query?function=GLOBAL_QUOTE&symbol=ACME&apikey=K1", quote("10.5", "0.25", "10.1")},
      {"twelvedata", k, R"({"close":"7.1","change":"-0.1","open":"7.2","volume":"100"})",
       "/quote?symbol=ACME&apikey=K1", quote("7.1", "-0.1", "7.2")},
      {"fmp", k, R"([{"price":5,"change":0.5,"volume":10}])", "/api/v3/quote-short/ACME?apikey=K1", quote("5", "0.5")},
      {"alpaca", {QStringLiteral("ID"), QStringLiteral("SECRET")}, R"({"trade":{"p":3.33}})",
       "/v2/stocks/ACME/trades/latest", quote("3.33")},
      {"polygon", k, R"({"results":[{"c":20.5,"o":20,"v":5}]})", "/v2/aggs/ticker/ACME/prev?apiKey=K1",
       quote("20.5", "0.5", "20")},
      {"eodhd", k, R"({"close":8,"change":1,"open":7})", "/api/real-time/ACME.US?api_token=K1&fmt=json",
       quote("8", "1", "7")},
      {"tiingo", k, R"([{"last":4.5,"prevClose":4,"open":4.1}])", "/iex/ACME?token=K1", quote("4.5", "0.5", "4.1")},
      {"marketstack", k, R"({"data":[{"close":9,"open":8.5}]})", "/v1/eod/latest?access_key=K1&symbols=ACME",
       quote("9", "0.5", "8.5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScriptedHttpService service({{200, c.body}});
    EXPECT_EQ(describeQuote(fetch(service, c.id, QStringLiteral("ACME"), c.keys)), describeQuote(c.expected));
    ASSERT_EQ(service.count(), 1U);
    const testing::RecordedRequest sent = service.requests().front();
    EXPECT_EQ(sent.target, c.target);
    if (std::string(c.id) == "alpaca") {
      EXPECT_EQ(sent.header("APCA-API-KEY-ID"), "ID");
      EXPECT_EQ(sent.header("APCA-API-SECRET-KEY"), "SECRET");
    }
    if (std::string(c.id) == "yahoo") {
      EXPECT_EQ(sent.header("Accept"), "application/json");
      EXPECT_EQ(sent.header("User-Agent").rfind("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", 0), 0U);
    }
  }
}

TEST_F(QuoteProviders, AnswersThatHoldNoQuoteAndNumbersReadExactly) {
  struct Case {
    const char* what;
    const char* id;
    const char* body;
    std::optional<Quote> expected;
  };
  const Case cases[] = {
      {"unknown symbol", "finnhub", R"({"c":0,"d":null,"o":0})", std::nullopt},
      {"empty Global Quote", "alphavantage", R"({"Global Quote":{}})", std::nullopt},
      {"status error", "twelvedata", R"({"status":"error","message":"x"})", std::nullopt},
      {"a code member", "twelvedata", R"({"code":400,"close":"1"})", std::nullopt},
      {"close NA", "eodhd", R"({"close":"NA"})", std::nullopt},
      {"no previous close", "yahoo", R"({"chart":{"result":[{"meta":{"regularMarketPrice":3}}]}})", quote("3")},
      {"zero price", "yahoo", R"({"chart":{"result":[{"meta":{"regularMarketPrice":0}}]}})", std::nullopt},
      {"no result", "yahoo", R"({"chart":{"result":[]}})", std::nullopt},
      {"tngoLast", "tiingo", R"([{"tngoLast":2.5,"prevClose":2}])", quote("2.5", "0.5")},
      {"an error object", "fmp", R"({"Error Message":"bad key"})", std::nullopt},
      {"a price as a number", "alphavantage", R"({"Global Quote":{"05. price":10.5}})", std::nullopt},
      {"blanks around", "finnhub", R"({"c":" 12.50 "})", quote("12.5")},
      {"not a number", "finnhub", R"({"c":"n/a"})", std::nullopt},
      {"zero accepted", "polygon", R"({"results":[{"c":0}]})", quote("0")},
      {"no double", "finnhub", R"({"c":1234567890.123456789012345678,"d":1e-30})",
       quote("1234567890.123456789012345678", "0.000000000000000000000000000001")},
      {"huge integer", "marketstack", R"({"data":[{"close":123456789012345678901234567890}]})",
       quote("123456789012345678901234567890")},
      {"volume of another type", "tiingo", R"([{"last":1,"volume":"5"}])", std::nullopt},
      {"high of another type", "twelvedata", R"({"close":"1","high":2})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHttpService service({{200, c.body}});
    EXPECT_EQ(describeQuote(fetch(service, c.id, QStringLiteral("ACME"), {QStringLiteral("K")})),
              describeQuote(c.expected));
    EXPECT_EQ(service.count(), 1U) << "nothing here is retried";
  }
}

TEST_F(QuoteProviders, BadRepliesAreRetriedOnlyWhenTransient) {
  struct Case {
    const char* what;
    std::vector<ScriptedReply> replies;
    std::size_t requests;
    bool quoted;
  };
  const std::string good = R"({"c":1.5})";
  const Case cases[] = {
      {"HTML with 200", {{200, "<html><body>Sorry</body></html>"}}, 1, false},
      {"HTML with 503", {{503, "<html>down</html>"}}, 4, false},
      {"truncated JSON", {{200, R"({"c":1.)"}}, 1, false},
      {"404", {{404, "{}"}}, 1, false},
      {"429 then an answer", {{429, "{}", {{"Retry-After", "120"}}}, {200, good}}, 2, true},
      {"500, 502, 503, then an answer", {{500, ""}, {502, ""}, {503, ""}, {200, good}}, 4, true},
      {"over 1 MiB", {{200, R"({"c":1,"pad":")" + std::string(1024 * 1024, 'x') + R"("})"}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHttpService service(c.replies);
    EXPECT_EQ(fetch(service, "finnhub", QStringLiteral("ACME"), {QStringLiteral("K")}).has_value(), c.quoted);
    EXPECT_EQ(service.count(), c.requests);
  }
}

TEST_F(QuoteProviders, AReplySlowerThanTheTimeOutIsRetriedThenGivesNone) {
  ScriptedHttpService service({{200, R"({"c":1})", {}, /*held=*/true}});
  // Long enough for every attempt to reach the server on a loaded machine
  // before its time runs out.
  EXPECT_EQ(fetch(service, "finnhub", QStringLiteral("ACME"), {QStringLiteral("K")}, std::chrono::milliseconds(1000)),
            std::nullopt);
  EXPECT_EQ(service.count(), 4U);
}

TEST_F(QuoteProviders, SymbolsAreOnePathSegment) {
  struct Case {
    const char* symbol;
    const char* path;  // null: nothing is sent
  };
  const Case cases[] = {
      {"BRK.B", "/iex/BRK.B"},
      {"^GSPC", "/iex/%5EGSPC"},
      {"EURUSD=X", "/iex/EURUSD=X"},
      {"A-B_C~", "/iex/A-B_C~"},
      {"A/B?c#d%e f", "/iex/A%2FB%3Fc%23d%25e%20f"},
      {"..", nullptr},
      {".", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ScriptedHttpService service({{200, R"([{"last":1}])"}});
    const std::optional<Quote> got = fetch(service, "tiingo", QString::fromUtf8(c.symbol), {QStringLiteral("K")});
    if (c.path == nullptr) {
      EXPECT_EQ(got, std::nullopt);
      EXPECT_EQ(service.count(), 0U);
    } else {
      ASSERT_EQ(service.count(), 1U);
      EXPECT_EQ(service.requests().front().rawPath(), c.path);
    }
  }
}

TEST_F(QuoteProviders, WithoutItsKeysAServiceSendsNothing) {
  ScriptedHttpService service({{200, R"({"c":1})"}});
  EXPECT_EQ(fetch(service, "finnhub", QStringLiteral("ACME"), {}), std::nullopt);
  EXPECT_EQ(fetch(service, "finnhub", QStringLiteral("ACME"), {QString()}), std::nullopt);
  EXPECT_EQ(fetch(service, "alpaca", QStringLiteral("ACME"), {QStringLiteral("id")}), std::nullopt);
  EXPECT_EQ(fetch(service, "alpaca", QStringLiteral("ACME"), {QStringLiteral("id"), QString()}), std::nullopt);
  EXPECT_EQ(service.count(), 0U);
}

std::mutex loggedMutex;
QStringList loggedMessages;
void record(QtMsgType, const QMessageLogContext&, const QString& message) {
  const std::lock_guard lock(loggedMutex);
  loggedMessages.push_back(message);
}

// Keys travel in queries and headers; no failing run may print one.
TEST_F(QuoteProviders, NoFailingRunLogsAKey) {
  const QtMessageHandler previous = qInstallMessageHandler(&record);
  const QString key = QStringLiteral("key-7f3a9c");
  {
    ScriptedHttpService failing({{503, "<html>down</html>"}});
    EXPECT_EQ(fetch(failing, "polygon", QStringLiteral("ACME"), {key}), std::nullopt);
    EXPECT_EQ(fetch(failing, "alpaca", QStringLiteral("ACME"), {key, key}), std::nullopt);
  }
  {
    ScriptedHttpService slow({{200, "{}", {}, /*held=*/true}});
    EXPECT_EQ(fetch(slow, "eodhd", QStringLiteral("ACME"), {key}, std::chrono::milliseconds(30)), std::nullopt);
  }
  QString gone;
  {
    ScriptedHttpService closed({});
    gone = closed.origin();
  }
  MarketDataClient client(network, clock, MarketEndpoints::allAt(gone), kNoJitter);
  QFuture<std::optional<Quote>> refused = quoteProviderById(QStringLiteral("tiingo"))->fetchQuote(QStringLiteral("A"), {key}, client);
  ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
  EXPECT_EQ(refused.result(), std::nullopt);
  qInstallMessageHandler(previous);
  const std::lock_guard lock(loggedMutex);
  for (const QString& line : loggedMessages) EXPECT_FALSE(line.contains(key)) << line.toStdString();
}

TEST_F(QuoteProviders, YahooSearchReadsItsMatchesAndOneBadMemberEmptiesThem) {
  ScriptedHttpService service(
      {{200, R"({"quotes":[{"symbol":"AAPL","shortname":"Apple Inc.","exchDisp":"NASDAQ","quoteType":"EQUITY"},)"
             R"({"shortname":"no symbol"},{"symbol":"APC.F","longname":"Apple Frankfurt"}]})"},
       {200, R"({"quotes":[{"symbol":"AAPL","exchDisp":7}]})"}});
  const std::vector<SymbolMatch> found = search(service, QStringLiteral(" apple "), {});
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0], (SymbolMatch{"AAPL", "Apple Inc.", "NASDAQ", "EQUITY", "yahoo"}));
  EXPECT_EQ(found[1], (SymbolMatch{"APC.F", "Apple Frankfurt", "", "", "yahoo"}));
  EXPECT_EQ(service.requests().front().target, "/v1/finance/search?q=%20apple%20") << "sent as typed";
  EXPECT_EQ(service.requests().front().header("Accept"), "application/json");
  // The second answer's exchange is a number: Yahoo finds nothing, and the
  // keyless Twelve Data search is asked next (answered with the same reply).
  EXPECT_TRUE(search(service, QStringLiteral("apple"), {}).empty());
}

TEST_F(QuoteProviders, SearchFallsThroughTheKeyedServicesInOrder) {
  ScriptedHttpService service({{200, R"({"quotes":[]})"},
                               {200, R"({"result":[{"symbol":"F1","description":"Finn","type":"Common Stock"}]})"},
                               {200, R"({"bestMatches":[{"1. symbol":"A1","2. name":"Alpha","3. type":"Equity","4. region":"US"}]})"},
                               {200, R"({"data":[{"symbol":"T1","instrument_name":"Twelve","exchange":"NYSE","instrument_type":"Common"}]})"}});
  ApiKeys keys;
  keys.finnhub = QStringLiteral("FK");
  keys.alphaVantage = QStringLiteral("AK");
  const std::vector<SymbolMatch> found = search(service, QStringLiteral("x&y"), keys);
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0], (SymbolMatch{"F1", "Finn", "", "Common Stock", "finnhub"}));
  EXPECT_EQ(found[1], (SymbolMatch{"A1", "Alpha", "US", "Equity", "alphavantage"}));
  EXPECT_EQ(found[2], (SymbolMatch{"T1", "Twelve", "NYSE", "Common", "twelvedata"}));
  std::vector<std::string> targets;
  for (const testing::RecordedRequest& sent : service.requests()) targets.push_back(sent.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/finance/search?q=x%26y", "/api/v1/search?q=x%26y&token=FK",
                                               "/query?function=SYMBOL_SEARCH&keywords=x%26y&apikey=AK",
                                               "/symbol_search?symbol=x%26y"}));
}

TEST_F(QuoteProviders, SearchWithoutKeysAsksOnlyTheKeylessServicesAndABlankTextNothing) {
  ScriptedHttpService service({{200, R"({"quotes":[]})"}, {500, ""}});
  EXPECT_TRUE(search(service, QStringLiteral("acme"), {}).empty());
  ASSERT_EQ(service.count(), 2U) << "no retry for a search";
  EXPECT_EQ(service.requests()[1].rawPath(), "/symbol_search");
  EXPECT_TRUE(search(service, QStringLiteral(" \t "), {}).empty());
  EXPECT_EQ(service.count(), 2U);
}

}  // namespace
}  // namespace pv
