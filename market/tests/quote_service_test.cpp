#include "market/quote_service.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <map>

#include "core/clock.h"
#include "core/local_day.h"
#include "core/tests/test_application.h"
#include "core/testing/fake_clock.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/investments_table.h"
#include "database/tests/database_doubles.h"
#include "market/market_data_client.h"
#include "market/quote_providers.h"
#include "market/tests/market_test_support.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using market_testing::kNoJitter;
using testing::DatabaseFixture;
using testing::ScriptedHttpService;
using testing::ScriptedReply;
using testsupport::spinUntil;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

Investment investment(qint64 id, const char* symbol, const char* provider, bool autoDownload = true,
                      bool divideBy100 = false) {
  Investment row;
  row.id = id;
  row.symbol = QString::fromLatin1(symbol);
  row.quoteProvider = QString::fromLatin1(provider);
  row.autoDownload = autoDownload;
  row.divideBy100 = divideBy100;
  return row;
}

// One call of the fake fetcher: provider id, symbol and the fake time.
struct Fetch {
  QString provider;
  QString symbol;
  std::int64_t atMs;
  friend bool operator==(const Fetch&, const Fetch&) = default;
};

void PrintTo(const Fetch& fetch, std::ostream* out) {
  *out << fetch.provider.toStdString() << ":" << fetch.symbol.toStdString() << "@" << fetch.atMs;
}

class QuoteServiceTest : public ::testing::Test {
 protected:
  QuoteServiceTest() {
    testsupport::ensureApplication();
    exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'A', 'i1', 1), (2, 'B', 'i2', 1), "
         "(3, 'C', 'i3', 1), (4, 'D', 'i4', 1), (5, 'E', 'i5', 1), (6, 'F', 'i6', 1)");
    service.setFetcher([this](const QuoteProvider& provider, const QString& symbol, const QStringList&,
                              MarketDataClient&) {
      fetches.push_back({provider.id(), symbol, clock.elapsedMs()});
      const auto answer = answers.find(symbol);
      return QtFuture::makeReadyFuture(answer == answers.end() ? std::optional<Quote>(Quote(dec("10")))
                                                               : answer->second);
    });
    service.setClientOpener([this] {
      ++opened;
      return std::shared_ptr<MarketDataClient>(new MarketDataClient(network, clock),
                                               [this](MarketDataClient* client) {
                                                 ++closed;
                                                 delete client;
                                               });
    });
  }
  void exec(const char* sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // "investment day price change open" per live price row.
  QStringList prices() {
    return db->run<QStringList>([](Connection& c) {
        QStringList rows;
        Statement select = c.prepare(
            "SELECT investment_id, date, price, change, open FROM investment_prices WHERE deleted_at IS NULL "
            "ORDER BY investment_id, date");
        while (select.step()) {
          const ResultRow row = select.row();
          rows << u"%1 %2 %3 %4 %5"_s.arg(row.integer(0))
                      .arg(QDateTime::fromSecsSinceEpoch(row.integer(1), QTimeZone::utc()).date().toString(Qt::ISODate),
                           row.text(2), row.text(3), row.text(4));
        }
        return rows;
      }).result();
  }
  // Today's local day as the price rows show it.
  QString today() { return localDay(clock.now(), f.tables.computerClock()).toString(Qt::ISODate); }
  // Lets every write and every reply in flight land, so that each queue
  // waits on its pause or has ended; time stands still meanwhile.
  void quiesce() {
    for (int round = 0; round < 8; ++round) {
      db->run<void>([](Connection&) {}).waitForFinished();
      QCoreApplication::processEvents();
    }
  }
  // Runs to the end on the fake clock, one pause at a time.
  QFuture<QuoteUpdateResult> runToEnd(std::vector<Investment> investments, const ApiKeys& keys = {},
                                      std::shared_ptr<MarketDataClient> client = nullptr) {
    QFuture<QuoteUpdateResult> run = service.updateQuotes(std::move(investments), keys, std::move(client));
    for (int step = 0; step < 100; ++step) {
      quiesce();
      if (run.isFinished() || !clock.advanceToNextTimer()) break;
    }
    quiesce();
    EXPECT_TRUE(run.isFinished());
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(opened, closed) << "the run's own client is closed";
    return run;
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  FakeClock clock{QDateTime(QDate(2025, 6, 2), QTime(12, 0), QTimeZone::utc())};
  QNetworkAccessManager network;
  QuoteService service{*db, clock};
  std::vector<Fetch> fetches;
  std::map<QString, std::optional<Quote>> answers;
  int opened = 0;
  int closed = 0;
};

TEST_F(QuoteServiceTest, QueuesRunSideBySideWithAPauseBetweenTheRequestsOfOneService) {
  ApiKeys keys;
  keys.finnhub = u"fh-key"_s;
  answers[u"B"_s] = std::nullopt;  // a quote that fails is still followed by the pause
  const QuoteUpdateResult result =
      runToEnd({investment(1, "A", "yahoo"), investment(4, "D", "finnhub"), investment(2, "B", "yahoo"),
                investment(5, "E", "finnhub"), investment(3, "C", "yahoo")},
               keys)
          .result();
  EXPECT_EQ(fetches, (std::vector<Fetch>{{u"yahoo"_s, u"A"_s, 0},
                                         {u"finnhub"_s, u"D"_s, 0},
                                         {u"yahoo"_s, u"B"_s, 300},
                                         {u"finnhub"_s, u"E"_s, 300},
                                         {u"yahoo"_s, u"C"_s, 600}}));
  EXPECT_EQ(clock.elapsedMs(), 600) << "no pause after the last of a group";
  EXPECT_EQ(result, (QuoteUpdateResult{5, 4, {}}));
  EXPECT_EQ(prices().size(), 4);
  EXPECT_EQ(opened, 1);
}

TEST_F(QuoteServiceTest, SkippedInvestmentsSendNothingAndTakeNoPause) {
  struct Case {
    const char* what;
    std::vector<Investment> investments;
    QuoteUpdateResult result;
  };
  const Case cases[] = {
      {"no investment downloads automatically",
       {investment(1, "A", "yahoo", false), investment(2, "B", "finnhub", false)},
       {0, 0, {}}},
      {"an empty provider does not take part", {investment(1, "A", "")}, {0, 0, {}}},
      {"a provider id that names no service", {investment(1, "A", "acme"), investment(2, "B", "acme")},
       {2, 0, {{u"acme"_s, 2}}}},
      {"ids are exact", {investment(1, "A", "Yahoo")}, {1, 0, {{u"Yahoo"_s, 1}}}},
      {"a service without its key",
       {investment(1, "A", "finnhub"), investment(2, "B", "finnhub"), investment(3, "C", "finnhub")},
       {3, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t before = clock.elapsedMs();
    EXPECT_EQ(runToEnd(c.investments).result(), c.result);
    EXPECT_EQ(clock.elapsedMs(), before);
  }
  EXPECT_TRUE(fetches.empty());
  EXPECT_TRUE(prices().isEmpty());
}

TEST_F(QuoteServiceTest, PricesInMinorUnitsAreDividedAndADayKeepsOneRow) {
  answers[u"A"_s] = Quote(dec("12345"), dec("150"), dec("12200"));
  answers[u"B"_s] = Quote(dec("7.5"), dec("0.25"), dec("7"));
  EXPECT_EQ(runToEnd({investment(1, "A", "yahoo", true, true), investment(2, "B", "yahoo")}).result().updated, 2);
  const QString day = today();
  EXPECT_EQ(prices(), (QStringList{u"1 %1 123.45 1.5 122"_s.arg(day), u"2 %1 7.5 0.25 7"_s.arg(day)}));

  answers[u"B"_s] = Quote(dec("8"));
  EXPECT_EQ(runToEnd({investment(2, "B", "yahoo")}).result().updated, 1);
  EXPECT_EQ(prices(), (QStringList{u"1 %1 123.45 1.5 122"_s.arg(day), u"2 %1 8 0 0"_s.arg(day)}))
      << "the later quote replaces the day's row";
}

TEST_F(QuoteServiceTest, ARunAcrossMidnightDatesItsLaterRowsWithTheNewDay) {
  const QDate next(2025, 6, 3);
  const qint64 midnight = f.tables.computerClock().midnightSeconds(next);
  FakeClock lateClock(QDateTime::fromMSecsSinceEpoch(midnight * 1000 - 200, QTimeZone::utc()));
  QuoteService late(*db, lateClock);
  late.setFetcher([](const QuoteProvider&, const QString&, const QStringList&, MarketDataClient&) {
    return QtFuture::makeReadyFuture(std::optional<Quote>(Quote(dec("1"))));
  });
  MarketDataClient client(network, lateClock);
  QFuture<QuoteUpdateResult> run =
      late.updateQuotes({investment(1, "A", "yahoo"), investment(2, "B", "yahoo")}, {},
                        std::shared_ptr<MarketDataClient>(&client, [](MarketDataClient*) {}));
  quiesce();
  ASSERT_TRUE(lateClock.advanceToNextTimer());
  ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
  EXPECT_EQ(run.result().updated, 2);
  EXPECT_EQ(prices(), (QStringList{u"1 2025-06-02 1 0 0"_s, u"2 2025-06-03 1 0 0"_s}));
}

TEST_F(QuoteServiceTest, AFailedWriteEndsOnlyItsQueueAndThenReachesTheCaller) {
  exec("CREATE TRIGGER refuse_price BEFORE INSERT ON investment_prices WHEN NEW.investment_id = 1 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ApiKeys keys;
  keys.finnhub = u"fh-key"_s;
  QFuture<QuoteUpdateResult> run =
      runToEnd({investment(1, "A", "yahoo"), investment(2, "B", "yahoo"), investment(4, "D", "finnhub"),
                investment(5, "E", "finnhub")},
               keys);
  EXPECT_ANY_THROW(run.waitForFinished());
  EXPECT_EQ(fetches, (std::vector<Fetch>{{u"yahoo"_s, u"A"_s, 0}, {u"finnhub"_s, u"D"_s, 0},
                                         {u"finnhub"_s, u"E"_s, 300}}))
      << "the Yahoo queue ends at its failed write";
  EXPECT_EQ(prices(), (QStringList{u"4 %1 10 0 0"_s.arg(today()), u"5 %1 10 0 0"_s.arg(today())}));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
}

TEST_F(QuoteServiceTest, AGivenClientIsUsedAndLeftOpen) {
  bool dropped = false;
  MarketDataClient client(network, clock);
  {
    std::shared_ptr<MarketDataClient> given(&client, [&dropped](MarketDataClient*) { dropped = true; });
    EXPECT_EQ(runToEnd({investment(1, "A", "yahoo")}, {}, given).result().updated, 1);
    EXPECT_FALSE(dropped);
  }
  EXPECT_EQ(opened, 0);
}

// What every logging category printed while it lives.
class AllMessages {
 public:
  AllMessages() {
    lines().clear();
    QLoggingCategory::setFilterRules(u"*.debug=true\n*.info=true"_s);
    previous_ = qInstallMessageHandler(&AllMessages::handle);
  }
  ~AllMessages() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
  }
  AllMessages(const AllMessages&) = delete;
  AllMessages& operator=(const AllMessages&) = delete;
  [[nodiscard]] QString text() const {
    const QMutexLocker lock(&mutex());
    return lines().join(u'\n');
  }

 private:
  static QMutex& mutex() {
    static QMutex instance;
    return instance;
  }
  static QStringList& lines() {
    static QStringList instance;
    return instance;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    const QMutexLocker lock(&mutex());
    lines() << message;
  }
  QtMessageHandler previous_ = nullptr;
};

// Against loopback fakes of two services with the real clock and pause.
class QuoteServiceOverHttp : public ::testing::Test {
 protected:
  QuoteServiceOverHttp() {
    testsupport::ensureApplication();
    db->run<void>([](Connection& c) {
        c.execute("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'A', 'i1', 1), "
                  "(2, 'B', 'i2', 1), (3, 'C', 'i3', 1), (4, 'D', 'i4', 1), (5, 'E', 'i5', 1)");
      }).waitForFinished();
  }
  // The update of the five investments, started.
  QFuture<QuoteUpdateResult> start(const QString& yahoo, ScriptedHttpService& finnhub, const ApiKeys& keys) {
    MarketEndpoints endpoints = MarketEndpoints::allAt(u"http://127.0.0.1:1"_s);
    endpoints.yahooChart = yahoo;
    endpoints.finnhub = finnhub.origin();
    service.setClientOpener([this, endpoints] {
      ++opened;
      return std::shared_ptr<MarketDataClient>(new MarketDataClient(network, clock, endpoints, kNoJitter),
                                               [this](MarketDataClient* client) {
                                                 ++closed;
                                                 delete client;
                                               });
    });
    QFuture<QuoteUpdateResult> started =
        service.updateQuotes({investment(1, "A", "yahoo"), investment(2, "B", "yahoo"), investment(3, "C", "yahoo"),
                              investment(4, "D", "finnhub"), investment(5, "E", "finnhub")},
                             keys);
    return started;
  }
  QFuture<QuoteUpdateResult> run(const QString& yahoo, ScriptedHttpService& finnhub, const ApiKeys& keys) {
    QFuture<QuoteUpdateResult> started = start(yahoo, finnhub, keys);
    EXPECT_TRUE(spinUntil([&] { return started.isFinished(); }));
    return started;
  }
  qint64 priceRows() {
    return db->run<qint64>([](Connection& c) {
        Statement select = c.prepare("SELECT count(*) FROM investment_prices");
        (void)select.step();
        return select.row().integer(0);
      }).result();
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  SystemClock clock;
  QNetworkAccessManager network;
  QuoteService service{*db, clock};
  int opened = 0;
  int closed = 0;
};

TEST_F(QuoteServiceOverHttp, RequestsOfOneServiceAreSpacedWhileTheServicesOverlap) {
  const std::string chart = R"({"chart":{"result":[{"meta":{"regularMarketPrice":12.5}}]}})";
  ScriptedHttpService yahoo({{200, chart, {}, true}, {200, chart}});
  ScriptedHttpService finnhub({{200, R"({"c":3,"d":0.5,"o":2.5})"}});
  ApiKeys keys;
  keys.finnhub = u"fh-key"_s;
  QFuture<QuoteUpdateResult> started = start(yahoo.origin(), finnhub, keys);
  // Yahoo's first answer is held until both of Finnhub's requests came: the
  // queues overlap.
  ASSERT_TRUE(spinUntil([&] { return finnhub.count() == 2; }));
  EXPECT_EQ(yahoo.count(), 1U);
  yahoo.releaseHeld();
  ASSERT_TRUE(spinUntil([&] { return started.isFinished(); }));
  const QuoteUpdateResult result = started.result();
  EXPECT_EQ(result, (QuoteUpdateResult{5, 5, {}}));
  EXPECT_EQ(priceRows(), 5);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);

  const auto gaps = [](const std::vector<testing::RecordedRequest>& requests) {
    std::vector<std::chrono::milliseconds> spaced;
    for (std::size_t i = 1; i < requests.size(); ++i) {
      spaced.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].arrived -
                                                                              requests[i - 1].arrived));
    }
    return spaced;
  };
  const std::vector<testing::RecordedRequest> asked = yahoo.requests();
  const std::vector<testing::RecordedRequest> askedToo = finnhub.requests();
  ASSERT_EQ(asked.size(), 3U);
  ASSERT_EQ(askedToo.size(), 2U);
  for (const std::chrono::milliseconds gap : gaps(asked)) EXPECT_GE(gap.count(), 300);
  for (const std::chrono::milliseconds gap : gaps(askedToo)) EXPECT_GE(gap.count(), 300);
}

TEST_F(QuoteServiceOverHttp, BadRepliesWriteNothingAndNoKeyReachesALog) {
  ScriptedHttpService yahoo({{200, R"({"chart":"nonsense fh-secret-key"})"}});
  ScriptedHttpService finnhub({{200, R"({"error":"Invalid API key fh-secret-key"})"}});
  ApiKeys keys;
  keys.finnhub = u"fh-secret-key"_s;
  const AllMessages messages;
  const QuoteUpdateResult result = run(yahoo.origin(), finnhub, keys).result();
  EXPECT_EQ(result, (QuoteUpdateResult{5, 0, {}}));
  EXPECT_EQ(priceRows(), 0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(finnhub.count(), 2U);
  const QString logged = messages.text();
  EXPECT_FALSE(logged.contains(u"fh-secret-key"_s)) << logged.toStdString();
  EXPECT_FALSE(logged.contains(finnhub.origin())) << logged.toStdString();
  EXPECT_FALSE(logged.contains(u"Invalid API key"_s)) << logged.toStdString();
}

TEST_F(QuoteServiceOverHttp, AServiceThatCannotBeReachedIsNamedAndOneThatFailsIsNot) {
  QString gone;
  {
    ScriptedHttpService ended({});
    gone = ended.origin();
  }
  ScriptedHttpService finnhub({{503, "<html>down</html>"}});
  ApiKeys keys;
  keys.finnhub = u"fh-key"_s;
  EXPECT_EQ(run(gone, finnhub, keys).result(), (QuoteUpdateResult{5, 0, {}, {u"yahoo"_s}}));
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace pv
