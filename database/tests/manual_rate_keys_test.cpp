#include "database/access/money/manual_rate_keys.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/transaction_context.h"
#include "database_doubles.h"
#include "qt_printing.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

class ManualRateKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db->run<void>([](Connection& c) {
        c.execute("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'US Dollar'), (2, 'EUR', 'Euro'), "
                  "(4, 'usd', 'US Dollar')");
        // 2024-03-05 as stored (10:00 UTC) and as an older writer's midnight; 11 is deleted.
        c.execute("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, deleted_at) VALUES "
                  "(10, 1, 2, 1709632800, '1', NULL), (11, 1, 2, 1709632800, '1', 5), "
                  "(12, 4, 2, 1709596800, '1', NULL), (13, 2, 1, 1709632800, '1', NULL)");
      }).waitForFinished();
  }
  void store(const char* json) {
    db->setSetting(manualRateKeysSettingKey(), QString::fromUtf8(json)).waitForFinished();
  }
  std::set<qint64> ids() {
    return db->run<std::set<qint64>>([this](Connection& c) { return manualRateRowIds(*db, c); }).result();
  }
  QStringList remap(const std::map<qint64, qint64>& map) {
    return db->run<QStringList>([this, map](Connection& c) {
        QStringList notes;
        remapManualRateKeys(*db, c, map, notes);
        return notes;
      }).result();
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(ManualRateKeysTest, ListedKeysNameTheirLiveRates) {
  EXPECT_TRUE(ids().empty());
  for (const char* unreadable : {"", "not json", "{\"1:2:2024-03-05\": true}", "[\"1:2:2024-03-05\", 7]"}) {
    SCOPED_TRACE(unreadable);
    store(unreadable);
    EXPECT_TRUE(ids().empty());
  }
  store("[\"1:2:2024-03-05\", \"4:2:2024-03-05\"]");
  EXPECT_EQ(ids(), (std::set<qint64>{10, 12}));
}

TEST_F(ManualRateKeysTest, KeysFollowMergedCurrencies) {
  store("[\"4:2:2024-03-05\", \"4:1:2024-03-05\", \"1:2:2024-03-05\", \"x\", 5, \"7:2:2024-03-05:extra\"]");
  EXPECT_TRUE(remap({{4, 1}, {7, 1}}).isEmpty());
  // 4→1 becomes 1→1 and goes; the second 1→2 is one already written.
  EXPECT_EQ(db->getSetting(manualRateKeysSettingKey()).result(),
            QStringLiteral("[\"1:2:2024-03-05\",\"x\",5,\"7:2:2024-03-05:extra\"]"));

  store("{\"a\": 1}");
  EXPECT_EQ(remap({{4, 1}}), QStringList{QStringLiteral("fx.manualRateKeys is not a JSON list: left as it is")});
  EXPECT_EQ(db->getSetting(manualRateKeysSettingKey()).result(), QStringLiteral("{\"a\": 1}"));
}

TEST(ManualRateKey, IdsThenTheDayWithMonthAndDayOnTwoDigits) {
  EXPECT_EQ(manualRateKey(12, 3, QDate(2025, 1, 1)), QStringLiteral("12:3:2025-01-01"));
  EXPECT_EQ(manualRateKey(3, 1, QDate(2024, 3, 5)), QStringLiteral("3:1:2024-03-05"));
  EXPECT_EQ(manualRateKey(1, 2, QDate(987, 11, 30)), QStringLiteral("1:2:987-11-30"));  // the year unpadded
  const ManualRateKeys keys{QStringLiteral("3:1:2024-03-05")};
  EXPECT_TRUE(isManualRate(keys, 3, 1, QDate(2024, 3, 5)));
  EXPECT_FALSE(isManualRate(keys, 1, 3, QDate(2024, 3, 5)));  // one direction only
}

TEST_F(ManualRateKeysTest, TheSetIsStoredSortedAndAnEmptyOneRemovesTheSetting) {
  const auto typed = [this](qint64 from, qint64 to, bool on) {
    db->transaction<void>([this, from, to, on](TransactionContext& tx) {
        setRateTyped(*db, tx, from, to, QDate(2024, 1, 1), on);
      }).waitForFinished();
  };
  typed(9, 1, true);
  typed(10, 1, true);
  typed(10, 1, true);  // already there: nothing to store
  EXPECT_EQ(db->getSetting(manualRateKeysSettingKey()).result(),
            QStringLiteral(R"(["10:1:2024-01-01","9:1:2024-01-01"])"));
  EXPECT_EQ(isRateTyped(*db, 9, 1, QDate(2024, 1, 1)).result(), true);
  EXPECT_EQ(isRateTyped(*db, 1, 9, QDate(2024, 1, 1)).result(), false);
  typed(9, 1, false);
  typed(10, 1, false);
  EXPECT_EQ(db->getSetting(manualRateKeysSettingKey()).result(), std::nullopt);
  EXPECT_TRUE(loadManualRateKeys(*db).result().empty());
}

TEST_F(ManualRateKeysTest, AMalformedSetFailsTheStrictReadAndIsLeftAsItIs) {
  for (const char* malformed : {"{\"1:2:2024-03-05\": true}", "not json", "[1]"}) {
    SCOPED_TRACE(malformed);
    store(malformed);
    EXPECT_THROW(loadManualRateKeys(*db).waitForFinished(), MalformedManualRateKeys);
    EXPECT_TRUE(loadManualRateKeysOrNone(*db).result().empty());
    EXPECT_EQ(isRateTyped(*db, 1, 2, QDate(2024, 3, 5)).result(), std::nullopt);
    db->transaction<void>([this](TransactionContext& tx) {
        setRateTyped(*db, tx, 1, 2, QDate(2024, 3, 5), true);
      }).waitForFinished();
    EXPECT_EQ(db->getSetting(manualRateKeysSettingKey()).result(), QString::fromUtf8(malformed));
  }
}

}  // namespace
}  // namespace pv
