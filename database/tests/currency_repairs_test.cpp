#include "database/migration/currency_repairs.h"

#include <gtest/gtest.h>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/settings_store.h"
#include "database_doubles.h"
#include "log_capture.h"
#include "qt_printing.h"
#include "repair_test_support.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

constexpr qint64 kMarch5 = 1709632800;          // 2024-03-05 10:00 UTC, the stored form of the day
constexpr qint64 kMarch5Midnight = 1709596800;  // the same day as an older writer's local (UTC) midnight
constexpr qint64 kClockSeconds = 1704067200;    // the fixture clock: 2024-01-01 00:00 UTC

class CurrencyRepairsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }
  std::optional<QString> setting(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }

  // USD as rows 1, 4 (lower case between blanks, another name) and 7; EUR as 2.
  // Accounts and an investment of 4 and 7, a rate of 4 to 1 and two rates of
  // one day from 7 and 1 to EUR.
  void seedDuplicateDollars() {
    exec(QStringLiteral(
        "INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2), "
        "(2, 'EUR', 'Euro', '€', 2), (4, ' usd ', 'Dollar', '$', 2), (7, 'USD', 'US Dollar', '$', 2)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, currency_id, updated_at) VALUES (1, 'a', 4, 100), "
                        "(2, 'b', 7, 100), (3, 'c', 1, 100)"));
    exec(QStringLiteral("INSERT INTO investments (id, symbol, currency_id, updated_at) VALUES (1, 'X', 4, 100)"));
    exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, updated_at) "
                        "VALUES (10, 4, 1, %1, '1', 100), (11, 7, 2, %1, '0.9', 100), (12, 1, 2, %2, '0.91', 100)")
             .arg(kMarch5)
             .arg(kMarch5Midnight));
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(CurrencyRepairsTest, DuplicateCodesMergeIntoTheFirstRowAndEveryReferenceFollows) {
  seedDuplicateDollars();
  db->setSetting(QStringLiteral("document.defaultCurrencyId"), QStringLiteral("7")).waitForFinished();
  testing::LogCapture log("pv.database.currencyRepairs");
  EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 2);

  EXPECT_EQ(rows(QStringLiteral("SELECT id, code FROM currencies ORDER BY id")),
            (QStringList{QStringLiteral("1|'USD'"), QStringLiteral("2|'EUR'")}));
  // Moved rows are stamped so they travel again; the others are left alone.
  const QString stamp = QString::number(kClockSeconds);
  EXPECT_EQ(rows(QStringLiteral("SELECT id, currency_id, updated_at FROM accounts ORDER BY id")),
            (QStringList{QStringLiteral("1|1|") + stamp, QStringLiteral("2|1|") + stamp, QStringLiteral("3|1|100")}));
  EXPECT_EQ(rows(QStringLiteral("SELECT currency_id, updated_at FROM investments")), QStringList{"1|" + stamp});
  // 4→1 became 1→1; 11 and 12 mean the same day, and the higher id survives.
  EXPECT_EQ(rows(QStringLiteral("SELECT id, from_currency_id, to_currency_id, updated_at, deleted_at FROM "
                                "exchange_rates ORDER BY id")),
            (QStringList{QStringLiteral("10|1|1|100|") + stamp, QStringLiteral("11|1|2|100|") + stamp,
                         QStringLiteral("12|1|2|100|NULL")}));
  EXPECT_EQ(setting("document.defaultCurrencyId"), QStringLiteral("1"));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                             "[Q-1363] merged duplicate currency rows 4→1, 7→1 (2 deleted); USD 4→1 kept \"US Dollar\" "
                             "$ 2 over \"Dollar\" $ 2; rate 1→2 on 2024-03-05: kept row 12, dropped 11")});

  EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 0);
}

TEST_F(CurrencyRepairsTest, TheDefaultCurrencyFollowsOnlyWhenItNamesALoser) {
  const char* const stored[] = {"7", "3", "not a number"};
  const char* const expected[] = {"1", "3", "not a number"};
  for (std::size_t i = 0; i < std::size(stored); ++i) {
    SCOPED_TRACE(stored[i]);
    DatabaseFixture fixture;
    db = AppDatabase::forFile(fixture.file(QStringLiteral("doc.pvdb")), fixture.services());
    seedDuplicateDollars();
    db->setSetting(QStringLiteral("document.defaultCurrencyId"), QString::fromLatin1(stored[i])).waitForFinished();
    EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 2);
    EXPECT_EQ(setting("document.defaultCurrencyId"), QString::fromLatin1(expected[i]));
    db.reset();
  }
}

TEST_F(CurrencyRepairsTest, ASurvivorStoredInLowerCaseGetsTheCodeAndItsHoldersTravelAgain) {
  exec(QStringLiteral("INSERT INTO currencies (id, code, name) VALUES (1, 'usd', 'US Dollar'), (2, 'USD', 'US Dollar')"));
  exec(QStringLiteral("INSERT INTO accounts (id, name, currency_id, updated_at) VALUES (1, 'a', 1, 100)"));
  testing::LogCapture log("pv.database.currencyRepairs");
  EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 1);
  EXPECT_EQ(rows(QStringLiteral("SELECT id, code FROM currencies")), QStringList{QStringLiteral("1|'USD'")});
  EXPECT_EQ(rows(QStringLiteral("SELECT updated_at FROM accounts")), QStringList{QString::number(kClockSeconds)});
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[Q-1363] merged duplicate currency rows 2→1 (1 deleted); code "
                                                    "\"usd\" of row 1 made \"USD\"")});
}

TEST_F(CurrencyRepairsTest, ALoserStillReferencedIsKeptWithANote) {
  exec(QStringLiteral("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'US Dollar'), (2, 'USD', 'US Dollar')"));
  // A trigger that puts a reference back stands for a writer the merge does not know.
  exec(QStringLiteral("CREATE TRIGGER keep_two AFTER UPDATE OF from_currency_id ON exchange_rates BEGIN "
                      "INSERT INTO accounts (name, currency_id) VALUES ('late', 2); END"));
  exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
                      "(1, 2, 1, 0, '1')"));
  testing::LogCapture log("pv.database.currencyRepairs");
  EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 0);
  EXPECT_EQ(rows(QStringLiteral("SELECT id FROM currencies ORDER BY id")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                             "[Q-1363] merged duplicate currency rows 2→1 (0 deleted); row 2 still referenced: kept")});
}

TEST_F(CurrencyRepairsTest, AFailedMergeChangesNothingEvenInsideACallersTransaction) {
  seedDuplicateDollars();
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON currencies BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const auto everything = [this] {
    return rows(QStringLiteral("SELECT * FROM currencies ORDER BY id")) +
           rows(QStringLiteral("SELECT * FROM accounts ORDER BY id")) +
           rows(QStringLiteral("SELECT * FROM investments ORDER BY id")) +
           rows(QStringLiteral("SELECT * FROM exchange_rates ORDER BY id"));
  };
  const QStringList before = everything();
  testing::LogCapture log("pv.database.currencyRepairs");
  const int deleted = db->transaction<int>([this](TransactionContext& tx) {
                          writeSetting(tx.connection(), db->settings(), QStringLiteral("kept"), QStringLiteral("1"));
                          return mergeDuplicateCurrencies(*db, tx.connection());
                        }).result();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(setting("kept"), QStringLiteral("1"));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[Q-1363] merging duplicate currency rows failed, nothing changed: "
                                                    "refused (SQLite error 1811)")});
}

TEST_F(CurrencyRepairsTest, SameDayRatesKeepTheLastHandEnteredOneElseTheLast) {
  struct Case {
    std::set<qint64> manual;
    const char* survivor;
    const char* note;
  };
  const Case cases[] = {{{10}, "10", "rate 1→2 on 2024-03-05: kept row 10, dropped 12"},
                        {{}, "12", "rate 1→2 on 2024-03-05: kept row 12, dropped 10"}};
  exec(QStringLiteral("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'US Dollar'), (2, 'EUR', 'Euro')"));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.survivor);
    exec(QStringLiteral("DELETE FROM exchange_rates"));
    exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, updated_at) "
                        "VALUES (10, 1, 2, %1, '1', 100), (12, 1, 2, %1, '2', 100), (13, 2, 1, %1, '1', 100)")
             .arg(kMarch5));
    const QStringList notes = db->transaction<QStringList>([this, &k](TransactionContext& tx) {
                                  QStringList out;
                                  dedupeSameDateRates(*db, tx, k.manual, out);
                                  return out;
                                }).result();
    EXPECT_EQ(notes, QStringList{QString::fromUtf8(k.note)});
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id")),
              (QStringList{QString::fromLatin1(k.survivor), QStringLiteral("13")}));
  }
}

TEST_F(CurrencyRepairsTest, GarbledCodesTakeTheCodeOutOfTheirName) {
  exec(QStringLiteral("INSERT INTO currencies (id, code, name, updated_at) VALUES (1, '€', 'Euro (EUR)', 5), "
                      "(2, 'usd', 'US Dollar', 5), (3, 'US Dollar', 'US Dollar (USD) ', 5), "
                      "(4, 'GBP', 'Pound (XYZ)', 5), (5, 'USD', 'Dollar', 5), "
                      "(6, 'CHF' || char(10), 'Swiss Franc (CHF)', 5)"));
  repairGarbledCurrencyCodes(*db).waitForFinished();
  // A code followed by a line break is no code: only the very end closes it.
  EXPECT_EQ(rows(QStringLiteral("SELECT code, updated_at FROM currencies ORDER BY id")),
            (QStringList{QStringLiteral("'EUR'|5"), QStringLiteral("'usd'|5"), QStringLiteral("'USD'|5"),
                         QStringLiteral("'GBP'|5"), QStringLiteral("'USD'|5"), QStringLiteral("'CHF'|5")}));
  // Rows that now share a code are joined by the next merge.
  EXPECT_EQ(mergeDuplicateCurrencies(*db).result(), 2);
}

}  // namespace
}  // namespace pv
