#include "market/quote_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPromise>

#include <algorithm>
#include <exception>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/local_day.h"
#include "core/rational.h"
#include "core/resilience.h"
#include "database/access/money/investments.h"
#include "database/database.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investments_table.h"
#include "market/market_data_client.h"
#include "market/quote_providers.h"
#include "network/network_thread.h"

namespace pv {
namespace {

// One provider id's investments, priced one after another.
struct Queue {
  QString providerId;
  const QuoteProvider* provider = nullptr;
  std::vector<Investment> investments;
  std::unique_ptr<Timer> pause;
};

// The state of one run. The counters and the failure change only between
// awaits, all on the UI thread. The run keeps itself alive until it ends.
struct Run : std::enable_shared_from_this<Run> {
  Run(AppDatabase& database, Clock& runClock, std::chrono::milliseconds gap, QuoteFetcher fetcher, ApiKeys given)
      : db(database), clock(runClock), pause(gap), fetch(std::move(fetcher)), keys(std::move(given)) {}

  void start() {
    self = shared_from_this();
    promise.start();
    running = static_cast<int>(queues.size());
    if (queues.empty()) {
      finish();
      return;
    }
    for (const std::unique_ptr<Queue>& queue : queues) step(*queue, 0);
  }

  // Runs the queue from `index`: skipped investments at once, then one fetch.
  void step(Queue& queue, std::size_t index) {
    for (; index < queue.investments.size(); ++index) {
      const Investment& investment = queue.investments[index];
      if (queue.provider == nullptr) {
        countUnknown(queue.providerId);
        continue;
      }
      const std::optional<QStringList> keyList = keysForProvider(*queue.provider, keys);
      if (!keyList) continue;  // the service lacks its key: no request, no pause
      QFuture<std::optional<Quote>> fetched;
      try {
        fetched = fetch(*queue.provider, investment.symbol, *keyList, *client);
      } catch (...) {
        fetched = QtFuture::makeReadyFuture(std::optional<Quote>());
      }
      whenFinished(std::move(fetched),
                   [run = shared_from_this(), &queue, index](const QFuture<std::optional<Quote>>& done) {
                     if (const std::exception_ptr error = failureOf(done)) run->notFetched(queue, error);
                     run->fetched(queue, index, holdsValue(done) ? done.result() : std::nullopt);
                   });
      return;
    }
    queueEnded();
  }

  void fetched(Queue& queue, std::size_t index, const std::optional<Quote>& quote) {
    if (!quote) {
      afterInvestment(queue, index);
      return;
    }
    const Investment& investment = queue.investments[index];
    QFuture<void> written;
    try {
      const Decimal divisor(investment.divideBy100 ? 100 : 1);
      // Exact for the divisors 1 and 100; a quotient without an end would be cut.
      const auto scaled = [&divisor](const Decimal& value) { return (value / divisor).toDecimal(6); };
      // Today at the moment of the write: a run across midnight dates its later rows anew.
      const QDate day = localDay(clock.now(), db.computerClock());
      InvestmentPricesCompanion rest;
      rest.change = scaled(quote->change);
      rest.open = scaled(quote->open);
      written = upsertInvestmentPrice(
          db, InvestmentPricesCompanion::insert(investment.id, day, scaled(quote->price), std::move(rest)));
    } catch (...) {
      written = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    whenFinished(std::move(written), [run = shared_from_this(), &queue, index](const QFuture<void>& done) {
      if (const std::exception_ptr error = failureOf(done)) {
        if (!run->failure) run->failure = error;
        run->queueEnded();  // only this queue ends
        return;
      }
      ++run->result.updated;
      run->afterInvestment(queue, index);
    });
  }

  void afterInvestment(Queue& queue, std::size_t index) {
    if (index + 1 >= queue.investments.size()) {
      queueEnded();
      return;
    }
    const std::weak_ptr<Run> weak = weak_from_this();
    queue.pause = clock.startTimer(pause, [weak, &queue, index] {
      if (const std::shared_ptr<Run> run = weak.lock()) run->step(queue, index + 1);
    });
  }

  void notFetched(const Queue& queue, const std::exception_ptr& error) {
    const FaultKind kind = classifyFault(error).kind();
    if (kind != FaultKind::offline && kind != FaultKind::timeout) return;
    std::vector<QString>& ids = result.unreachable;
    if (std::find(ids.begin(), ids.end(), queue.providerId) == ids.end()) ids.push_back(queue.providerId);
  }

  void countUnknown(const QString& id) {
    for (auto& [unknown, count] : result.unknownSources) {
      if (unknown == id) {
        ++count;
        return;
      }
    }
    result.unknownSources.emplace_back(id, 1);
  }

  void queueEnded() {
    if (--running == 0) finish();
  }

  void finish() {
    if (opened) client.reset();  // the client this run opened is closed on every path
    if (failure) {
      promise.setException(failure);
    } else {
      promise.addResult(result);
    }
    promise.finish();
    // Let go of the run from the event loop: it may be ending inside one of
    // its own timer callbacks.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [kept = std::move(self)] {}, Qt::QueuedConnection);
  }

  AppDatabase& db;
  Clock& clock;
  std::chrono::milliseconds pause;
  QuoteFetcher fetch;
  ApiKeys keys;
  std::shared_ptr<MarketDataClient> client;
  bool opened = false;
  std::vector<std::unique_ptr<Queue>> queues;
  int running = 0;
  QuoteUpdateResult result;
  std::exception_ptr failure;
  QPromise<QuoteUpdateResult> promise;
  std::shared_ptr<Run> self;
};

}  // namespace

QuoteService::QuoteService(AppDatabase& database, Clock& clock, std::chrono::milliseconds pause)
    : db_(database),
      clock_(clock),
      pause_(pause),
      fetcher_([](const QuoteProvider& provider, const QString& symbol, const QStringList& keys,
                  MarketDataClient& client) { return provider.fetchQuoteOrFault(symbol, keys, client); }),
      opener_([&clock] {
        // On the network thread: the run's steps on the UI thread only post
        // their requests.
        auto* network = newNetworkThreadManager();
        return std::shared_ptr<MarketDataClient>(new MarketDataClient(*network, clock),
                                                 [network](MarketDataClient* used) {
                                                   delete used;
                                                   network->deleteLater();
                                                 });
      }) {}

QFuture<QuoteUpdateResult> QuoteService::updateQuotes(std::vector<Investment> investments, ApiKeys keys,
                                                      std::shared_ptr<MarketDataClient> client) {
  auto run = std::make_shared<Run>(db_, clock_, pause_, fetcher_, std::move(keys));
  run->opened = client == nullptr;
  run->client = client ? std::move(client) : opener_();
  for (Investment& investment : investments) {
    if (!investment.autoDownload || investment.quoteProvider.isEmpty()) continue;
    ++run->result.attempted;
    Queue* group = nullptr;
    for (const std::unique_ptr<Queue>& queue : run->queues) {
      if (queue->providerId == investment.quoteProvider) group = queue.get();
    }
    if (group == nullptr) {
      run->queues.push_back(std::make_unique<Queue>());
      group = run->queues.back().get();
      group->providerId = investment.quoteProvider;
      group->provider = quoteProviderById(investment.quoteProvider);
    }
    group->investments.push_back(std::move(investment));
  }
  QFuture<QuoteUpdateResult> result = run->promise.future();
  run->start();
  return result;
}

}  // namespace pv
