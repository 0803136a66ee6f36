#include "market/fx_update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "core/tests/test_application.h"
#include "core/testing/fake_clock.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tests/database_doubles.h"
#include "database/tests/log_capture.h"
#include "database/tests/qt_printing.h"
#include "investments/manual_rates.h"
#include "market/fx_log.h"
#include "market/tests/market_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using market_testing::settled;
using testing::DatabaseFixture;
using testsupport::spinUntil;

FrankfurterResult frankfurterAnswer(QDate day, std::vector<std::pair<const char*, const char*>> rates) {
  FrankfurterResult result{day, {}};
  for (const auto& [code, rate] : rates) {
    result.rates.push_back({QString::fromLatin1(code), *Decimal::parse(std::string_view(rate))});
  }
  return result;
}

class FxUpdate : public ::testing::Test {
 protected:
  FxUpdate() { testsupport::ensureApplication(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  void currencies(const char* values) { exec(u"INSERT INTO currencies (id, code, name) VALUES "_s + QLatin1String(values)); }
  // "from>to@day=rate" per live row, in id order.
  QStringList liveRows() {
    return db->run<QStringList>([this](Connection& c) {
        QStringList rows;
        Statement select = c.prepare("SELECT * FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
        while (select.step()) {
          const ExchangeRate rate = db->exchangeRates().map(select.row());
          rows << u"%1>%2@%3=%4"_s.arg(rate.fromCurrencyId).arg(rate.toCurrencyId)
                      .arg(rate.date.toString(Qt::ISODate), rate.rate.toString());
        }
        return rows;
      }).result();
  }
  // A fetcher that records what it was asked and gives `result`.
  FxFetcher fetcherGiving(std::optional<FrankfurterResult> result) {
    return [this, result](const QString& base, const QStringList& codes) {
      asked << base + u":"_s + codes.join(u',');
      return QtFuture::makeReadyFuture(result);
    };
  }
  FxUpdateOutcome update(FxFetcher fetcher) { return settled(updateExchangeRates(*db, std::move(fetcher))); }

  const QDate today{2025, 3, 5};
  QStringList asked;
  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
};

TEST_F(FxUpdate, ThePlanAsksEachIsoCodeOnceUnderItsLowestIdAndNeverTheBase) {
  currencies("(1, 'USD', 'Dollar'), (2, ' eur', 'Euro'), (3, 'EUR', 'Euro again'), (4, 'ZZQ', 'Points'), "
             "(5, 'usd', 'Dollar again'), (6, 'GBP', 'Pound')");
  const std::optional<FxUpdatePlan> plan = settled(planFxUpdate(*db));
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->base.id, 1);
  ASSERT_EQ(plan->currencies.size(), 2U);
  EXPECT_EQ(plan->currencies[0].id, 2);
  EXPECT_EQ(plan->currencies[1].id, 6);
  EXPECT_TRUE(plan->hasCustom);

  const FxUpdateOutcome outcome = update(fetcherGiving(frankfurterAnswer(today, {{"EUR", "0.92"}, {"GBP", "0.79"}})));
  EXPECT_EQ(asked, QStringList{u"USD:EUR,GBP"_s});
  EXPECT_EQ(outcome, FxUpdateOutcome(FxUpdated{2, 0, 2, today, {u"EUR"_s, u"GBP"_s}}));
  EXPECT_EQ(liveRows(), (QStringList{u"1>2@2025-03-05=0.92"_s, u"1>6@2025-03-05=0.79"_s}));
}

TEST_F(FxUpdate, DocumentsWithNothingToAskForAskNothing) {
  EXPECT_EQ(update(fetcherGiving(std::nullopt)), FxUpdateOutcome(FxNoBase{}));
  currencies("(1, 'usd ', 'Dollar'), (2, 'USD', 'Dollar again')");
  EXPECT_EQ(update(fetcherGiving(std::nullopt)), FxUpdateOutcome(FxNothingToConvert{u"usd "_s}));
  currencies("(3, 'ZZQ', 'Points')");
  EXPECT_EQ(update(fetcherGiving(std::nullopt)), FxUpdateOutcome(FxOnlyCustom{}));
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(FxUpdate, AFailedDownloadIsFetchFailedWithNothingWritten) {
  currencies("(1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  const testing::LogCapture log("pv.market.fx");
  EXPECT_EQ(update(fetcherGiving(std::nullopt)), FxUpdateOutcome(FxFetchFailed{}));
  EXPECT_EQ(update([](const QString&, const QStringList&) -> QFuture<std::optional<FrankfurterResult>> {
              throw std::runtime_error("no route");
            }),
            FxUpdateOutcome(FxFetchFailed{}));
  EXPECT_EQ(update([](const QString&, const QStringList&) {
              return QtFuture::makeExceptionalFuture<std::optional<FrankfurterResult>>(
                  std::make_exception_ptr(std::runtime_error("reset")));
            }),
            FxUpdateOutcome(FxFetchFailed{}));
  EXPECT_EQ(log.lines(), (QStringList{u"[Q-1372] exchange-rate download failed: no route"_s,
                                      u"[Q-1372] exchange-rate download failed: reset"_s}));
  EXPECT_TRUE(liveRows().isEmpty());
}

TEST_F(FxUpdate, TypedRatesOfTodayAreKeptInEitherDirection) {
  currencies("(1, 'USD', 'Dollar'), (2, 'EUR', 'Euro'), (3, 'GBP', 'Pound'), (4, 'JPY', 'Yen')");
  // EUR typed today as EUR to USD (stored that way since such a row exists),
  // GBP typed today from the base, JPY typed only yesterday.
  exec(u"INSERT INTO exchange_rates (from_currency_id, to_currency_id, date, rate) VALUES (2, 1, 0, '1.1')"_s);
  saveManualRate(*db, {1, today, 2, *Decimal::parse("0.9"), 1}).waitForFinished();
  saveManualRate(*db, {1, today, 1, *Decimal::parse("0.8"), 3}).waitForFinished();
  saveManualRate(*db, {1, today.addDays(-1), 1, *Decimal::parse("150"), 4}).waitForFinished();
  const QStringList before = liveRows();

  const FxUpdateOutcome outcome = update(fetcherGiving(
      frankfurterAnswer(today, {{"EUR", "0.93"}, {"GBP", "0.78"}, {"JPY", "151.5"}, {"CHF", "0.88"}, {"jpy", "1"}})));
  // CHF is not in the plan and "jpy" is looked up as given: both skipped.
  EXPECT_EQ(outcome, FxUpdateOutcome(FxUpdated{1, 2, 3, today, {u"EUR"_s, u"GBP"_s, u"JPY"_s, u"CHF"_s}}));
  QStringList expected = before;
  expected << u"1>4@2025-03-05=151.5"_s;
  EXPECT_EQ(liveRows(), expected);
}

TEST_F(FxUpdate, ARepeatedDownloadUpdatesTheDaysRowAndOnlyAnsweredCodesCount) {
  currencies("(1, 'USD', 'Dollar'), (2, 'EUR', 'Euro'), (3, 'GBP', 'Pound')");
  EXPECT_EQ(update(fetcherGiving(frankfurterAnswer(today, {{"GBP", "0.79"}}))),
            FxUpdateOutcome(FxUpdated{1, 0, 2, today, {u"GBP"_s}}));
  EXPECT_EQ(update(fetcherGiving(frankfurterAnswer(today, {{"GBP", "0.8"}}))),
            FxUpdateOutcome(FxUpdated{1, 0, 2, today, {u"GBP"_s}}));
  EXPECT_EQ(liveRows(), QStringList{u"1>3@2025-03-05=0.8"_s});
}

TEST_F(FxUpdate, AMalformedTypedSetFailsTheWriteAndReachesTheCaller) {
  currencies("(1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  db->setSetting(manualRateKeysSettingKey(), u"{\"not\":\"a list\"}"_s).waitForFinished();
  QFuture<FxUpdateOutcome> outcome =
      updateExchangeRates(*db, fetcherGiving(frankfurterAnswer(today, {{"EUR", "0.9"}})));
  ASSERT_TRUE(spinUntil([&] { return outcome.isFinished(); }));
  EXPECT_THROW(outcome.waitForFinished(), MalformedManualRateKeys);
  EXPECT_TRUE(liveRows().isEmpty());
}

// Today comes from the clock in the local zone and is stored as that
// calendar day, whatever the zone's offset or its daylight-saving change.
TEST_F(FxUpdate, TodayIsTheLocalDayStoredAsACalendarDay) {
  currencies("(1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  const QByteArray previous = qgetenv("TZ");
  struct Case {
    const char* zone;
    QDateTime now;
    QDate day;
  };
  const Case cases[] = {
      {"UTC", QDateTime(QDate(2024, 3, 30), QTime(23, 30), QTimeZone::utc()), QDate(2024, 3, 30)},
      {"Europe/Berlin", QDateTime(QDate(2024, 3, 30), QTime(23, 30), QTimeZone::utc()), QDate(2024, 3, 31)},
      {"Europe/Berlin", QDateTime(QDate(2024, 3, 31), QTime(22, 30), QTimeZone::utc()), QDate(2024, 4, 1)},
      {"Europe/Berlin", QDateTime(QDate(2024, 3, 31), QTime(21, 30), QTimeZone::utc()), QDate(2024, 3, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    qputenv("TZ", c.zone);
    tzset();
    const FakeClock clock(c.now);
    const QDate day = market::localToday(clock);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(update(fetcherGiving(frankfurterAnswer(day, {{"EUR", "0.9"}}))),
              FxUpdateOutcome(FxUpdated{1, 0, 1, c.day, {u"EUR"_s}}));
    EXPECT_TRUE(liveRows().contains(u"1>2@%1=0.9"_s.arg(c.day.toString(Qt::ISODate))));
  }
  if (previous.isEmpty()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
}

}  // namespace
}  // namespace pv
