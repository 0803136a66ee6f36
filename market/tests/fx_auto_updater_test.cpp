#include <gtest/gtest.h>

#include <QPromise>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/schema/setting_keys.h"
#include "database/tests/database_doubles.h"
#include "database/tests/log_capture.h"
#include "market/fx_auto_update.h"
#include "market/tests/market_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using market_testing::settled;
using testing::DatabaseFixture;
using testsupport::spinUntil;

// The rate services stood in for: each call is kept with a promise that the
// test settles by hand.
class FakeFetcher {
 public:
  struct Call {
    QString base;
    QStringList codes;
    std::shared_ptr<QPromise<std::optional<FrankfurterResult>>> promise;
  };

  FxFetcher fetcher() {
    return [this](const QString& base, const QStringList& codes) {
      auto promise = std::make_shared<QPromise<std::optional<FrankfurterResult>>>();
      promise->start();
      calls.push_back({base, codes, promise});
      return promise->future();
    };
  }
  // The last call answered on `day` with a rate for each of `codes`.
  void answer(QDate day, const QStringList& codes) {
    FrankfurterResult result{day, {}};
    for (const QString& code : codes) result.rates.push_back({code, Decimal::fromUnscaled(9, 1)});
    settle(result);
  }
  void settle(std::optional<FrankfurterResult> result) {
    calls.back().promise->addResult(std::move(result));
    calls.back().promise->finish();
  }

  std::vector<Call> calls;
};

class FxAutoUpdaterTest : public ::testing::Test {
 protected:
  FxAutoUpdaterTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro'), "
         "(3, 'GBP', 'Pound')"_s);
  }
  ~FxAutoUpdaterTest() override {
    updater.reset();
    db->close().waitForFinished();
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  std::unique_ptr<FxAutoUpdater> make(FxAutoUpdateTiming timing = {}) {
    return std::make_unique<FxAutoUpdater>(db, fetcher.fetcher(), clock, timing);
  }
  [[nodiscard]] QDate today() const { return clock->now().toLocalTime().date(); }
  // Moves the clock and lets the run it starts reach the fetcher or end.
  void advance(std::chrono::milliseconds by) {
    clock->advance(by);
    settleRun();
  }
  void settleRun() {
    const std::size_t before = fetcher.calls.size();
    EXPECT_TRUE(spinUntil([&] { return !updater->isRunning() || fetcher.calls.size() > before; }));
  }
  void waitForRunEnd() { EXPECT_TRUE(spinUntil([&] { return !updater->isRunning(); })); }

  DatabaseFixture f;
  std::shared_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::utc()));
  FakeFetcher fetcher;
  std::unique_ptr<FxAutoUpdater> updater;
};

TEST_F(FxAutoUpdaterTest, TriggersWithinTheDebounceStartOneRun) {
  updater = make();
  updater->start();
  advance(1s);
  updater->trigger();
  advance(2s);
  updater->trigger();
  advance(2900ms);
  EXPECT_TRUE(fetcher.calls.empty());
  advance(100ms);
  ASSERT_EQ(fetcher.calls.size(), 1U);
  EXPECT_EQ(fetcher.calls[0].base, u"USD"_s);
  EXPECT_EQ(fetcher.calls[0].codes, (QStringList{u"EUR"_s, u"GBP"_s}));
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  waitForRunEnd();
  // Every rate is today's: the next check downloads nothing.
  updater->trigger();
  advance(3s);
  waitForRunEnd();
  EXPECT_EQ(fetcher.calls.size(), 1U);
}

TEST_F(FxAutoUpdaterTest, ATriggerDuringARunMakesExactlyOneMoreRunAfterIt) {
  const testing::LogCapture log("pv.market.fx");
  updater = make();
  updater->start();
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 1U);
  for (int i = 0; i < 3; ++i) {
    updater->trigger();
    clock->advance(3s);  // each debounce ends while the run is still downloading
  }
  EXPECT_EQ(fetcher.calls.size(), 1U);
  // No service answers: no back-off, so the run after it is due again.
  fetcher.settle(std::nullopt);
  waitForRunEnd();
  EXPECT_TRUE(updater->backOff().empty());
  EXPECT_EQ(log.lines(),
            QStringList{u"[Q-1372] exchange-rate update: the rate services did not answer; retried later"_s});
  EXPECT_EQ(clock->nextDue(), std::optional<std::chrono::milliseconds>(3s));
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 2U);
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  waitForRunEnd();
  advance(3s);
  EXPECT_EQ(fetcher.calls.size(), 2U);
}

// A currency left unanswered rests 1 h, then 6 h, then 24 h, and stays at
// 24 h; an answer ends its rest. Each round is a day later, so that every
// run is due and asks for both currencies again.
TEST_F(FxAutoUpdaterTest, UnansweredCurrenciesClimbTheBackOffLadderToItsTop) {
  const testing::LogCapture log("pv.market.fx");
  updater = make(FxAutoUpdateTiming{.checkEvery = std::chrono::hours(24 * 1000), .debounce = 3s});
  updater->start();
  const int expectedLevels[] = {0, 1, 2, 2};
  const std::chrono::seconds rests[] = {1h, 6h, 24h, 24h};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      clock->advance(25h);
      updater->trigger();
    }
    advance(3s);
    ASSERT_EQ(fetcher.calls.size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(fetcher.calls.back().codes, (QStringList{u"EUR"_s, u"GBP"_s}));
    fetcher.answer(today(), {u"GBP"_s});
    waitForRunEnd();
    const QDateTime until = clock->now().addSecs(rests[round].count());
    EXPECT_EQ(updater->backOff(), (std::map<QString, FxBackOff>{{u"EUR"_s, FxBackOff{expectedLevels[round], until}}}));
    EXPECT_EQ(log.lines().value(round), u"[Q-1380] the rate services did not answer EUR; not asked again before "_s +
                                            until.toLocalTime().toString(Qt::ISODate));
  }
  // While EUR rests and GBP has today's rate, nothing is due.
  updater->trigger();
  advance(3s);
  waitForRunEnd();
  EXPECT_EQ(fetcher.calls.size(), 4U);
  // A download on demand forgets the rests; an answer removes the entry.
  const QFuture<FxUpdateOutcome> now = updater->runNow();
  EXPECT_TRUE(updater->backOff().empty());
  ASSERT_TRUE(spinUntil([&] { return fetcher.calls.size() == 5U; }));
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  EXPECT_TRUE(std::holds_alternative<FxUpdated>(settled(now)));
  EXPECT_TRUE(updater->backOff().empty());
}

TEST_F(FxAutoUpdaterTest, RunNowJoinsTheDownloadInFlightAndIgnoresTheSwitch) {
  setFxAutoUpdateEnabled(*db, false).waitForFinished();
  updater = make();
  updater->start();
  advance(3s);
  EXPECT_TRUE(fetcher.calls.empty());  // switched off
  const QFuture<FxUpdateOutcome> first = updater->runNow();
  const QFuture<FxUpdateOutcome> second = updater->runNow();
  ASSERT_TRUE(spinUntil([&] { return !fetcher.calls.empty(); }));
  const QFuture<FxUpdateOutcome> third = updater->runNow();
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  const FxUpdateOutcome outcome = settled(first);
  EXPECT_EQ(outcome, FxUpdateOutcome(FxUpdated{2, 0, 2, today(), {u"EUR"_s, u"GBP"_s}}));
  EXPECT_EQ(settled(second), outcome);
  EXPECT_EQ(settled(third), outcome);
  EXPECT_EQ(fetcher.calls.size(), 1U);
  // Once it has ended, a new call downloads again.
  const QFuture<FxUpdateOutcome> later = updater->runNow();
  ASSERT_TRUE(spinUntil([&] { return fetcher.calls.size() == 2U; }));
  fetcher.settle(std::nullopt);
  EXPECT_EQ(settled(later), FxUpdateOutcome(FxFetchFailed{}));
  EXPECT_TRUE(updater->backOff().empty());
}

TEST_F(FxAutoUpdaterTest, RunNowJoinsTheDownloadOfAnAutomaticRun) {
  updater = make();
  updater->start();
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 1U);
  const QFuture<FxUpdateOutcome> now = updater->runNow();
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  EXPECT_EQ(settled(now), FxUpdateOutcome(FxUpdated{2, 0, 2, today(), {u"EUR"_s, u"GBP"_s}}));
  waitForRunEnd();
  EXPECT_EQ(fetcher.calls.size(), 1U);
}

TEST_F(FxAutoUpdaterTest, NothingRunsAfterDisposeButADownloadInFlightStillEnds) {
  updater = make();
  updater->start();
  const QFuture<FxUpdateOutcome> now = updater->runNow();
  ASSERT_TRUE(spinUntil([&] { return fetcher.calls.size() == 1U; }));
  updater->trigger();
  updater->dispose();
  updater->trigger();
  updater->start();
  EXPECT_EQ(clock->pendingTimers(), 0);
  clock->advance(2h);
  EXPECT_FALSE(settled(updater->runIfDue()).has_value());
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  EXPECT_TRUE(std::holds_alternative<FxUpdated>(settled(now)));
  EXPECT_EQ(fetcher.calls.size(), 1U);
}

TEST_F(FxAutoUpdaterTest, AClosedDatabaseStopsAutomaticRuns) {
  updater = make();
  db->close().waitForFinished();
  EXPECT_FALSE(settled(updater->runIfDue()).has_value());
  EXPECT_TRUE(fetcher.calls.empty());
}

TEST_F(FxAutoUpdaterTest, AFailedRunIsLoggedAndTheNextRunsNormally) {
  const testing::LogCapture log("pv.market.fx");
  // A malformed typed-rate set fails the write of the download.
  exec(u"INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '{}')"_s);
  updater = make();
  updater->start();
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 1U);
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  waitForRunEnd();
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(u"[Q-1372] automatic exchange-rate update failed: "_s)) << log.lines()[0].toStdString();
  exec(u"DELETE FROM settings WHERE key = 'fx.manualRateKeys'"_s);
  updater->trigger();
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 2U);
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  waitForRunEnd();
  EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(FxAutoUpdaterTest, TheHourlyCheckTriggersARun) {
  updater = make();
  updater->start();
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 1U);
  fetcher.answer(today(), {u"EUR"_s});
  waitForRunEnd();
  // GBP rests for an hour; the check at the hour finds it due again.
  advance(3600s - 3s);
  EXPECT_EQ(fetcher.calls.size(), 1U);
  advance(3s);
  ASSERT_EQ(fetcher.calls.size(), 2U);
  fetcher.answer(today(), {u"EUR"_s, u"GBP"_s});
  waitForRunEnd();
}

}  // namespace
}  // namespace pv
