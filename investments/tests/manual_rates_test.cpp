#include "investments/manual_rates.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "database/access/money/manual_rate_keys.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tests/database_doubles.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::DatabaseFixture;

constexpr qint64 kUsd = 1;
constexpr qint64 kEur = 2;
constexpr qint64 kGbp = 3;
const QDate kDay(2025, 3, 5);

class ManualRatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'US Dollar'), (2, 'EUR', 'Euro'), "
         "(3, 'GBP', 'Pound')");
  }
  void exec(const char* sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // "from>to=rate" per live row, in id order.
  QStringList liveRows() {
    return db->run<QStringList>([](Connection& c) {
        QStringList rows;
        Statement select = c.prepare(
            "SELECT from_currency_id, to_currency_id, rate FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
        while (select.step()) {
          const ResultRow row = select.row();
          rows << u"%1>%2=%3"_s.arg(row.integer(0)).arg(row.integer(1)).arg(row.text(2));
        }
        return rows;
      }).result();
  }
  std::optional<QString> storedKeys() { return db->getSetting(manualRateKeysSettingKey()).result(); }
  ExchangeRate rowOf(qint64 id) {
    return db->run<ExchangeRate>([this, id](Connection& c) {
        Statement select = c.prepare("SELECT * FROM exchange_rates WHERE id = ?");
        const SqlValue args[] = {SqlValue(id)};
        select.bindAll(args);
        EXPECT_TRUE(select.step());
        return db->exchangeRates().map(select.row());
      }).result();
  }
  static ManualRate typed(qint64 from, qint64 to, const char* rate, qint64 base = kUsd) {
    return ManualRate{.baseCurrencyId = base, .date = kDay, .fromCurrencyId = from,
                      .rate = *Decimal::parse(std::string_view(rate)), .toCurrencyId = to};
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
};

TEST_F(ManualRatesTest, ARateFromTheBaseIsStoredAsTypedAndMarked) {
  EXPECT_EQ(saveManualRate(*db, typed(kUsd, kEur, "0.92")).result(), (ManualRateDirection{kUsd, kEur}));
  EXPECT_EQ(liveRows(), QStringList{u"1>2=0.92"_s});
  EXPECT_EQ(storedKeys(), uR"(["1:2:2025-03-05"])"_s);
  // The same day again updates the row in place.
  EXPECT_EQ(saveManualRate(*db, typed(kEur, kUsd, "0.5")).result(), (ManualRateDirection{kUsd, kEur}));
  EXPECT_EQ(liveRows(), QStringList{u"1>2=2"_s});
}

TEST_F(ManualRatesTest, ALiveRateFromTheOtherCurrencyDecidesTheDirection) {
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES (7, 2, 1, 1700000000, '1.05')");
  EXPECT_EQ(saveManualRate(*db, typed(kUsd, kEur, "1.1")).result(), (ManualRateDirection{kEur, kUsd}));
  EXPECT_EQ(liveRows(), (QStringList{u"2>1=1.05"_s, u"2>1=0.909090909"_s}));  // 1 / 1.1 cut after 10 places
  EXPECT_EQ(storedKeys(), uR"(["2:1:2025-03-05"])"_s);
  // A deleted row of that direction counts for nothing.
  exec("UPDATE exchange_rates SET deleted_at = 5 WHERE from_currency_id = 2");
  EXPECT_EQ(saveManualRate(*db, typed(kGbp, kUsd, "1.25")).result(), (ManualRateDirection{kUsd, kGbp}));
  EXPECT_EQ(liveRows(), QStringList{u"1>3=0.8"_s});
}

TEST_F(ManualRatesTest, RefusalsNameTheirRuleAndWriteNothing) {
  struct Case {
    ManualRate input;
    const char* what;
  };
  const Case cases[] = {
      {typed(kUsd, kEur, "0"), "rate: must be above zero"},
      {typed(kUsd, kEur, "-1"), "rate: must be above zero"},
      {typed(kEur, kGbp, "1.2"), "pair: a manual rate is between the base currency and one other"},
      {typed(kUsd, kUsd, "1"), "pair: a manual rate is between the base currency and one other"},
  };
  (void)saveManualRate(*db, typed(kUsd, kGbp, "0.8")).result();
  const QStringList rowsBefore = liveRows();
  const std::optional<QString> keysBefore = storedKeys();
  const ExchangeRate old = rowOf(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { (void)saveManualRate(*db, c.input); },
             [&] { (void)replaceManualRate(*db, old, c.input); }}) {
      try {
        call();
        ADD_FAILURE() << "not refused";
      } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), c.what);
      }
      EXPECT_EQ(liveRows(), rowsBefore);
      EXPECT_EQ(storedKeys(), keysBefore);
    }
  }
}

TEST_F(ManualRatesTest, ReplacingAndDeletingMoveTheMarkWithTheRow) {
  (void)saveManualRate(*db, typed(kUsd, kEur, "0.9")).result();
  (void)saveManualRate(*db, typed(kUsd, kGbp, "0.8")).result();
  ManualRate later = typed(kUsd, kEur, "0.95");
  later.date = kDay.addDays(1);
  EXPECT_EQ(replaceManualRate(*db, rowOf(1), later).result(), (ManualRateDirection{kUsd, kEur}));
  EXPECT_EQ(liveRows(), (QStringList{u"1>3=0.8"_s, u"1>2=0.95"_s}));
  EXPECT_EQ(storedKeys(), uR"(["1:2:2025-03-06","1:3:2025-03-05"])"_s);

  deleteRate(*db, rowOf(2)).waitForFinished();
  EXPECT_EQ(storedKeys(), uR"(["1:2:2025-03-06"])"_s);
  deleteRate(*db, rowOf(3)).waitForFinished();
  EXPECT_TRUE(liveRows().isEmpty());
  EXPECT_EQ(storedKeys(), std::nullopt);  // the last typed rate takes the setting with it
}

TEST_F(ManualRatesTest, AMalformedSetRollsTheWriteBack) {
  (void)saveManualRate(*db, typed(kUsd, kEur, "0.9")).result();
  db->setSetting(manualRateKeysSettingKey(), u"{\"1:2:2025-03-05\": true}"_s).waitForFinished();
  EXPECT_THROW(saveManualRate(*db, typed(kUsd, kGbp, "0.8")).waitForFinished(), MalformedManualRateKeys);
  EXPECT_THROW(deleteRate(*db, rowOf(1)).waitForFinished(), MalformedManualRateKeys);
  EXPECT_THROW(replaceManualRate(*db, rowOf(1), typed(kUsd, kEur, "0.7")).waitForFinished(), MalformedManualRateKeys);
  EXPECT_EQ(liveRows(), QStringList{u"1>2=0.9"_s});
  EXPECT_EQ(storedKeys(), u"{\"1:2:2025-03-05\": true}"_s);
}

}  // namespace
}  // namespace pv
