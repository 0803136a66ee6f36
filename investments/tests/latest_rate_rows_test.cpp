#include "database/access/money/latest_rate_rows.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tests/database_doubles.h"
#include "investments/document_currencies.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::DatabaseFixture;

constexpr qint64 kStoredDay = 1700042400;  // 2023-11-15 at 10:00 UTC

QStringList textsOf(const std::vector<FxRate>& rates) {
  QStringList texts;
  for (const FxRate& r : rates) {
    texts << u"%1>%2=%3@%4%5"_s.arg(r.fromCurrencyId)
                 .arg(r.toCurrencyId)
                 .arg(r.rate.toString())
                 .arg(r.date.toString(Qt::ISODate))
                 .arg(r.manual ? u" typed"_s : QString());
  }
  return texts;
}

class LatestRateRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'a'), (2, 'EUR', 'b'), (3, 'GBP', 'c'), "
         "(4, 'JPY', 'd')");
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  std::vector<ExchangeRate> everyLiveRow() {
    return db->run<std::vector<ExchangeRate>>([this](Connection& c) {
        std::vector<ExchangeRate> rows;
        Statement select = c.prepare("SELECT * FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
        while (select.step()) rows.push_back(db->exchangeRates().map(select.row()));
        return rows;
      }).result();
  }
  LatestRateRows latest() {
    return db->run<LatestRateRows>([this](Connection& c) { return latestRateRows(*db, c); }).result();
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
};

// Chosen from the few rows, the latest rates are those of every live row:
// the same winners in the same first-met order, over random documents with
// ties of day (a midnight and a 10:00 of one day), both directions, rows to
// the same currency, deleted rows and typed keys, some naming no row.
TEST_F(LatestRateRowsTest, TheLatestRatesOverTheFewRowsAreThoseOverEveryRow) {
  for (quint32 seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    exec(u"DELETE FROM exchange_rates; DELETE FROM settings WHERE key = 'fx.manualRateKeys'"_s);
    QRandomGenerator random(seed);
    QStringList keys;
    QStringList values;
    for (int id = 1; id <= 300; ++id) {
      const qint64 from = random.bounded(1, 5);
      const qint64 to = random.bounded(1, 5);
      const int day = random.bounded(0, 12);
      // Some rows carry the day's midnight: the same calendar day.
      const qint64 stored = kStoredDay + qint64{day} * 86400 - (random.bounded(4) == 0 ? 36000 : 0);
      const bool deleted = random.bounded(10) == 0;
      values << u"(%1, %2, %3, %4, '1.%1', %5)"_s.arg(id).arg(from).arg(to).arg(stored).arg(deleted ? u"5"_s : u"NULL"_s);
      if (random.bounded(25) == 0) keys << manualRateKey(from, to, QDate(2023, 11, 15).addDays(day));
    }
    exec(u"INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, deleted_at) VALUES "_s +
         values.join(u", "_s));
    keys << u"9:1:2023-11-16"_s << u"01:2:2023-11-16"_s;  // no such row; not a key any row has
    QString stored = u"["_s;
    for (const QString& key : keys) stored += (stored.size() > 1 ? u","_s : QString()) + u"\""_s + key + u"\""_s;
    exec(u"INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '%1]')"_s.arg(stored));

    const ManualRateKeys set = loadManualRateKeys(*db).result();
    const LatestRateRows few = latest();
    EXPECT_EQ(few.manualKeys, set);
    EXPECT_LT(few.rows->size(), everyLiveRow().size());
    EXPECT_EQ(textsOf(latestFxRates(*few.rows, few.manualKeys)), textsOf(latestFxRates(everyLiveRow(), set)));
  }
}

TEST_F(LatestRateRowsTest, AMalformedSetHoldsNoTypedRate) {
  exec(u"INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
       "(1, 1, 2, %1, '0.9'), (2, 2, 1, %2, '1.2')"_s.arg(kStoredDay).arg(kStoredDay + 86400));
  exec(u"INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '{\"1:2:2023-11-15\": true}')"_s);
  const LatestRateRows few = latest();
  EXPECT_TRUE(few.manualKeys.empty());
  EXPECT_EQ(textsOf(latestFxRates(*few.rows, few.manualKeys)),
            (QStringList{u"1>2=0.9@2023-11-15"_s, u"2>1=1.2@2023-11-16"_s}));
  exec(u"UPDATE settings SET value = '[\"1:2:2023-11-15\"]' WHERE key = 'fx.manualRateKeys'"_s);
  EXPECT_EQ(textsOf(latestFxRates(*latest().rows, latest().manualKeys)),
            QStringList{u"1>2=0.9@2023-11-15 typed"_s});
}

}  // namespace
}  // namespace pv
