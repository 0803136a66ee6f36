#include "market/fx_fetch.h"

#include <QDateTime>
#include <QNetworkAccessManager>

#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "market/internal/market_json.h"
#include "market/internal/market_request.h"
#include "market/quote_providers.h"
#include "network/network_thread.h"

namespace pv {
namespace {

using market::Json;

std::optional<Decimal> decimalOfText(const QString& text) {
  const QString trimmed = text.trimmed();
  return Decimal::parse(QStringView(trimmed));
}

// Closed on its own thread, whichever thread lets go of it.
struct LaterDelete {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// One fetch: its own manager and client, the codes asked so far and what
// came back. Kept alive by the continuation or the gap timer waiting on it.
// Its steps run on the UI thread; the manager is on the network thread.
struct FxFetchRun {
  QString base;
  QStringList codes;
  qsizetype next = 0;
  std::vector<FetchedRate> rates;
  QStringList missing;
  std::unique_ptr<QNetworkAccessManager, LaterDelete> network;
  std::unique_ptr<MarketDataClient> client;
  std::unique_ptr<Timer> gap;
  std::shared_ptr<FxFetchRun> selfWhileWaiting;
  QPromise<std::optional<FrankfurterResult>> promise;
};

void finishFetch(const std::shared_ptr<FxFetchRun>& run) {
  std::optional<FrankfurterResult> result;
  if (!run->rates.empty()) result = FrankfurterResult{market::localToday(run->client->clock()), run->rates};
  run->promise.addResult(std::move(result));
  run->promise.finish();
  run->network.reset();
}

void askReferenceRates(const std::shared_ptr<FxFetchRun>& run) {
  if (run->missing.isEmpty()) {
    finishFetch(run);
    return;
  }
  whenFinished(fetchFrankfurterRates(run->base, run->missing, *run->client),
               [run](const QFuture<std::optional<FrankfurterResult>>& answered) {
                 if (holdsValue(answered)) {
                   if (const std::optional<FrankfurterResult> reference = answered.result()) {
                     run->rates.insert(run->rates.end(), reference->rates.begin(), reference->rates.end());
                   }
                 }
                 finishFetch(run);
               });
}

void askNextPair(const std::shared_ptr<FxFetchRun>& run) {
  if (run->next >= run->codes.size()) {
    askReferenceRates(run);
    return;
  }
  const QString code = run->codes.at(run->next);
  whenFinished(YahooCurrencyProvider::fetchRate(run->base, code, *run->client),
               [run, code](const QFuture<std::optional<Decimal>>& answered) {
                 std::optional<Decimal> rate;
                 if (holdsValue(answered)) rate = answered.result();
                 if (rate) {
                   run->rates.push_back({code, *rate});
                 } else {
                   run->missing.push_back(code);
                 }
                 ++run->next;
                 if (code == run->codes.constLast()) {
                   askNextPair(run);
                   return;
                 }
                 // The timer holds only a plain pointer; the run keeps itself
                 // alive until it fires.
                 run->selfWhileWaiting = run;
                 FxFetchRun* const waiting = run.get();
                 run->gap = run->client->clock().startTimer(kFxPairGap, [waiting] {
                   const std::shared_ptr<FxFetchRun> resumed = std::move(waiting->selfWhileWaiting);
                   askNextPair(resumed);
                 });
               });
}

}  // namespace

const QString& YahooCurrencyProvider::id() {
  static const QString kId = QStringLiteral("yahoo");
  return kId;
}

QFuture<std::optional<Decimal>> YahooCurrencyProvider::fetchRate(const QString& baseCode, const QString& code,
                                                                 MarketDataClient& client) {
  return continueOn(&client.network(), fetchYahooChartMeta(baseCode + code + QStringLiteral("=X"), client),
                    [](const QFuture<std::optional<Json>>& answered) -> std::optional<Decimal> {
                      if (!holdsValue(answered)) return std::nullopt;
                      const std::optional<Json> meta = answered.result();
                      if (!meta) return std::nullopt;
                      const std::optional<Decimal> price = market::fxNum(market::member(*meta, "regularMarketPrice"));
                      if (!price || price->isZero()) return std::nullopt;
                      return price;
                    });
}

QFuture<std::optional<FrankfurterResult>> fetchFrankfurterRates(const QString& baseCode, const QStringList& codes,
                                                                MarketDataClient& client) {
  using Result = std::optional<FrankfurterResult>;
  if (codes.isEmpty()) return QtFuture::makeReadyFuture(Result(FrankfurterResult{market::localToday(client.clock()), {}}));
  const QUrl url = market::serviceUrl(client.endpoints().referenceRates, QStringLiteral("/latest"),
                                      {{QStringLiteral("from"), baseCode}, {QStringLiteral("to"), codes.join(u',')}});
  QFuture<std::optional<Json>> body =
      market::getWithRetry<std::optional<Json>>(client, url, {}, [](const Json& answer) -> std::optional<Json> {
        if (!answer.is_object()) throw market::MalformedAnswer("the reference rates are not an object");
        const Json* rates = market::member(answer, "rates");
        if (rates != nullptr && !rates->is_null() && !rates->is_object()) {
          throw market::MalformedAnswer("the reference rates' list is not an object");
        }
        return answer;
      });
  const Clock* const clock = &client.clock();
  return continueOn(&client.network(), std::move(body), [clock](const QFuture<std::optional<Json>>& answered) -> Result {
    if (!holdsValue(answered)) return std::nullopt;
    const std::optional<Json> answer = answered.result();
    if (!answer) return std::nullopt;
    std::optional<QString> dateText;
    if (const Json* date = market::member(*answer, "date"); date != nullptr && date->is_string()) {
      dateText = QString::fromStdString(date->get<std::string>());
    }
    FrankfurterResult result{market::parseDateOnly(dateText).value_or(market::localToday(*clock)), {}};
    if (const Json* rates = market::member(*answer, "rates"); rates != nullptr && rates->is_object()) {
      for (const auto& [code, value] : rates->items()) {
        if (const std::optional<Decimal> rate = market::fxNum(&value)) {
          result.rates.push_back({QString::fromStdString(code), *rate});
        }
      }
    }
    return result;
  });
}

QFuture<std::optional<FrankfurterResult>> fetchFxRatesWithFallback(const QString& baseCode, const QStringList& codes,
                                                                   const FxServiceSetup& setup) {
  if (codes.isEmpty()) {
    return QtFuture::makeReadyFuture(std::optional<FrankfurterResult>(FrankfurterResult{market::localToday(*setup.clock), {}}));
  }
  auto run = std::make_shared<FxFetchRun>();
  run->base = baseCode;
  run->codes = codes;
  run->network.reset(newNetworkThreadManager());
  run->client = std::make_unique<MarketDataClient>(*run->network, *setup.clock, setup.endpoints, setup.policy,
                                                   setup.timeout);
  run->promise.start();
  QFuture<std::optional<FrankfurterResult>> result = run->promise.future();
  askNextPair(run);
  return result;
}

FxFetcher fxFetcherFor(FxServiceSetup setup) {
  return [setup = std::move(setup)](const QString& baseCode, const QStringList& codes) {
    return fetchFxRatesWithFallback(baseCode, codes, setup);
  };
}

namespace market {

std::optional<Decimal> fxNum(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_binary()) {
    // parseAnswer kept the number's text; the rule wants its double's.
    const std::string text(value->get_binary().begin(), value->get_binary().end());
    double number = 0;
    // from_chars: strtod would follow the process's locale.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (read.ec != std::errc()) return std::nullopt;
    return Decimal::parse(std::string_view(Json(number).dump()));
  }
  if (value->is_number()) return Decimal::parse(std::string_view(value->dump()));
  if (value->is_string()) return decimalOfText(QString::fromStdString(value->get<std::string>()));
  return decimalOfText(QString::fromStdString(value->dump()));
}

std::optional<QDate> parseDateOnly(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(u'-');
  if (parts.size() != 3) return std::nullopt;
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[i] = parts.at(i).toInt(&ok);
    if (!ok) return std::nullopt;
  }
  const QDate date(numbers[0], numbers[1], numbers[2]);
  if (!date.isValid()) return std::nullopt;
  return date;
}

QDate localToday(const Clock& clock) { return clock.now().toLocalTime().date(); }

}  // namespace market

}  // namespace pv
