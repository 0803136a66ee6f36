#include "market/fx_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/tests/test_application.h"
#include "core/testing/fake_clock.h"
#include "database/tests/qt_printing.h"
#include "market/internal/market_json.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using testing::ScriptedHttpService;
using testing::ScriptedReply;
using testsupport::spinUntil;
using namespace std::chrono_literals;

constexpr RetryPolicy kQuickRetry(4, 1ms, 4ms, 0.0);

std::string chartAnswer(const char* price) {
  return std::string(R"({"chart":{"result":[{"meta":{"regularMarketPrice":)") + price + "}}]}}";
}

std::string describeRates(const std::optional<FrankfurterResult>& result) {
  if (!result) return "none";
  std::string text;
  for (const FetchedRate& rate : result->rates) text += rate.code.toStdString() + "=" + rate.rate.toStdString() + " ";
  return text;
}

class FxFetch : public ::testing::Test {
 protected:
  FxFetch() { testsupport::ensureApplication(); }

  std::optional<FrankfurterResult> fetch(const QStringList& codes, std::chrono::milliseconds timeout = 2000ms) {
    FxServiceSetup setup{&clock, MarketEndpoints::allAt(chart->origin()), kQuickRetry, timeout};
    setup.endpoints.referenceRates = reference->origin();
    QFuture<std::optional<FrankfurterResult>> fetched = fetchFxRatesWithFallback(QStringLiteral("USD"), codes, setup);
    EXPECT_TRUE(spinUntil([&] { return fetched.isFinished(); }));
    return fetched.result();
  }

  void script(std::vector<ScriptedReply> chartReplies, std::vector<ScriptedReply> referenceReplies) {
    chart = std::make_unique<ScriptedHttpService>(std::move(chartReplies));
    reference = std::make_unique<ScriptedHttpService>(std::move(referenceReplies));
  }

  SystemClock clock;
  std::unique_ptr<ScriptedHttpService> chart = std::make_unique<ScriptedHttpService>(std::vector<ScriptedReply>{});
  std::unique_ptr<ScriptedHttpService> reference =
      std::make_unique<ScriptedHttpService>(std::vector<ScriptedReply>{});
};

TEST_F(FxFetch, AsksEachPairInOrderWithAPauseBetweenAndNoFallback) {
  script({{200, chartAnswer("0.92")}, {200, chartAnswer("0.79")}, {200, chartAnswer("151.5")}}, {});
  const std::optional<FrankfurterResult> result = fetch({"EUR", "GBP", "JPY"});
  EXPECT_EQ(describeRates(result), "EUR=0.92 GBP=0.79 JPY=151.5 ");
  EXPECT_EQ(result->date, QDateTime::currentDateTime().date());
  const auto asked = chart->requests();
  ASSERT_EQ(asked.size(), 3U);
  EXPECT_EQ(asked[0].target, "/v8/finance/chart/USDEUR=X?interval=1d");
  EXPECT_EQ(asked[1].target, "/v8/finance/chart/USDGBP=X?interval=1d");
  EXPECT_EQ(asked[2].target, "/v8/finance/chart/USDJPY=X?interval=1d");
  EXPECT_EQ(asked[0].header("Accept"), "application/json");
  EXPECT_GE(asked[1].arrived - asked[0].arrived, 250ms);
  EXPECT_GE(asked[2].arrived - asked[1].arrived, 250ms);
  EXPECT_EQ(reference->count(), 0U);
}

TEST_F(FxFetch, NoCodesAsksNothing) {
  const std::optional<FrankfurterResult> result = fetch({});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->rates.empty());
  EXPECT_EQ(chart->count() + reference->count(), 0U);
}

TEST_F(FxFetch, MissingPairsGoToOneReferenceRequestDatedToday) {
  // EUR answers zero, GBP an HTML page: both go to the reference service,
  // whose own (old) date is not used; a null and a non-number are skipped.
  script({{200, chartAnswer("0")}, {200, "<html><body>busy</body></html>"}, {200, chartAnswer("0.5")}},
         {{200, R"({"date":"2020-01-02","rates":{"EUR":0.9,"GBP":" 0.8 ","CHF":null,"SEK":"n/a"}})"}});
  const std::optional<FrankfurterResult> result = fetch({"EUR", "GBP", "NOK"});
  EXPECT_EQ(describeRates(result), "NOK=0.5 EUR=0.9 GBP=0.8 ");
  EXPECT_EQ(result->date, QDateTime::currentDateTime().date());
  const auto asked = reference->requests();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].rawPath(), "/latest");
  EXPECT_EQ(asked[0].rawQuery(), "from=USD&to=EUR%2CGBP");
}

struct BadReference {
  const char* name;
  ScriptedReply reply;
  std::size_t attempts;
};

TEST_F(FxFetch, BadReferenceRepliesEndInNone) {
  const BadReference cases[] = {
      {"HTML page", {200, "<!doctype html><p>maintenance</p>"}, 1},
      {"truncated JSON", {200, R"({"rates":{"EUR":0.9)"}, 1},
      {"rates not an object", {200, R"({"rates":[0.9]})"}, 1},
      {"rate limited", {429, "{}"}, 4},
      {"time-out", {200, "{}", {}, true}, 4},
  };
  for (const BadReference& c : cases) {
    SCOPED_TRACE(c.name);
    script({{503, "{}"}}, {c.reply});
    // Long enough that a loaded machine still answers the chart's errors
    // within it: only the hanging reference may time out.
    EXPECT_EQ(describeRates(fetch({"EUR"}, 1000ms)), "none");
    EXPECT_EQ(chart->count(), 4U);  // a server error is retried
    EXPECT_EQ(reference->count(), c.attempts);
  }
}

TEST(FxNumbers, RatesReadADoubleWhereQuotesKeepTheExactText) {
  const market::Json answer = market::parseAnswer(R"({"r":0.10000000000000000555,"t":" 1.25 ","b":true,"n":null})");
  const market::Json* rate = market::member(answer, "r");
  EXPECT_EQ(market::fxNum(rate)->toString(), QStringLiteral("0.1"));
  EXPECT_EQ(market::num(rate)->toString(), QStringLiteral("0.10000000000000000555"));
  EXPECT_EQ(market::fxNum(market::member(answer, "t"))->toString(), QStringLiteral("1.25"));
  EXPECT_FALSE(market::fxNum(market::member(answer, "b")).has_value());
  EXPECT_FALSE(market::fxNum(market::member(answer, "n")).has_value());
  EXPECT_FALSE(market::fxNum(nullptr).has_value());
}

TEST(FxDates, DateOnlyTextsAndTodayInTheLocalZone) {
  EXPECT_EQ(market::parseDateOnly(QStringLiteral("2024-03-05")), QDate(2024, 3, 5));
  EXPECT_EQ(market::parseDateOnly(QStringLiteral("2024-3-5")), QDate(2024, 3, 5));
  for (const char* bad : {"2024-03", "2024-03-05T00:00", "2024-02-30", "x-y-z", ""}) {
    EXPECT_FALSE(market::parseDateOnly(QString::fromLatin1(bad)).has_value()) << bad;
  }
  EXPECT_FALSE(market::parseDateOnly(std::nullopt).has_value());
}

}  // namespace
}  // namespace pv
