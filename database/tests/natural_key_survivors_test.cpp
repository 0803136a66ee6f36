#include "database/migration/natural_key_survivors.h"

#include <gtest/gtest.h>

#include "database/schema/converters.h"
#include "natural_key_rows.h"
#include "database/tests/repair_test_support.h"

namespace pv {
namespace {

using testing::storedDay;

class NaturalKeySurvivorsTest : public testing::NaturalKeyDocument {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }

  NaturalKeySurvivorsTest() { db->datesCorrection().record(DatesCorrectionResult::corrected, std::nullopt); }

  struct Placed {
    const char* table;
    Row row;
  };
  void place(const Placed& placed) {
    const std::string table = placed.table;
    if (table == "investment_prices") price(placed.row);
    if (table == "budget_limit_history") budget(placed.row);
    if (table == "exchange_rates") rate(placed.row);
    if (table == "reconciliations") reconciliation(placed.row);
  }
  // "table:id" of every row whose deleted_at is set, in table order then id.
  std::vector<std::string> deletedRows() {
    return db
        ->run<std::vector<std::string>>([](Connection& c) {
          std::vector<std::string> rows;
          for (const char* table : kTables) {
            Statement s = c.prepare(
                QStringLiteral("SELECT id FROM %1 WHERE deleted_at IS NOT NULL ORDER BY id").arg(QLatin1String(table)));
            while (s.step()) rows.push_back(std::string(table) + ":" + std::to_string(s.row().integer(0)));
          }
          return rows;
        })
        .result();
  }
  void clearRows() {
    for (const char* table : kTables) exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
  }

  static constexpr const char* kTables[] = {"investment_prices", "budget_limit_history", "exchange_rates",
                                            "reconciliations"};
};

TEST_F(NaturalKeySurvivorsTest, KeepsTheLatestEditedRowOfEachNaturalKey) {
  const qint64 march7 = storedDay(2024, 3, 7);
  struct Case {
    const char* name;
    std::vector<Placed> rows;
    std::vector<std::string> deleted;
  };
  const Case cases[] = {
      {"the later edit survives",
       {{"investment_prices", {3, 1, march7, std::nullopt, 1000}},
        {"investment_prices", {2, 1, march7, std::nullopt, 2000}}},
       {"investment_prices:3"}},
      {"equal edit times: the higher id survives",
       {{"exchange_rates", {1, 1, march7, std::nullopt, 50}}, {"exchange_rates", {2, 1, march7, std::nullopt, 50}}},
       {"exchange_rates:1"}},
      {"no stamp loses to any stamp",
       {{"investment_prices", {4, 1, march7, std::nullopt, 1}},
        {"investment_prices", {5, 1, march7, std::nullopt, std::nullopt}}},
       {"investment_prices:5"}},
      {"three of one key leave one",
       {{"exchange_rates", {1, 1, march7, std::nullopt, 70}},
        {"exchange_rates", {2, 1, march7, std::nullopt, 90}},
        {"exchange_rates", {3, 1, march7, std::nullopt, 80}},
        {"exchange_rates", {4, 2, march7, std::nullopt, 10, std::nullopt, 1}}},  // the pair turned round
       {"exchange_rates:1", "exchange_rates:3"}},
      {"other balances are other keys",
       {{"reconciliations", {.id = 1, .parent = 1, .day = march7, .uid = {}, .updatedAt = 5, .balance = "100"}},
        {"reconciliations", {.id = 2, .parent = 1, .day = march7, .uid = {}, .updatedAt = 6, .balance = "120"}}},
       {}},
      {"equal balances in other forms are one key",
       {{"reconciliations", {.id = 1, .parent = 1, .day = march7, .uid = {}, .updatedAt = 6, .balance = "100"}},
        {"reconciliations", {.id = 2, .parent = 1, .day = march7, .uid = {}, .updatedAt = 5, .balance = "100.00"}}},
       {"reconciliations:2"}},
      {"budget months differ",
       {{"budget_limit_history", {1, 1, storedDay(2024, 3, 1), std::nullopt, 5}},
        {"budget_limit_history", {2, 1, storedDay(2024, 4, 1), std::nullopt, 6}}},
       {}},
      {"two days of one month are one budget key",
       {{"budget_limit_history", {1, 1, storedDay(2024, 3, 1), std::nullopt, 6}},
        {"budget_limit_history", {2, 1, storedDay(2024, 3, 15), std::nullopt, 5}}},
       {"budget_limit_history:2"}},
      {"a deleted row never competes",
       {{"investment_prices", {1, 1, march7, std::nullopt, 9000, 9001}},
        {"investment_prices", {2, 1, march7, std::nullopt, 10}}},
       {"investment_prices:1"}},
      {"other investments are other keys",
       {{"investment_prices", {1, 1, march7, std::nullopt, 5}}, {"investment_prices", {2, 2, march7, std::nullopt, 6}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRows();
    for (const Placed& placed : c.rows) place(placed);
    (void)takeNotices();

    keepOneSurvivorPerNaturalKeyOf(*db).waitForFinished();
    EXPECT_EQ(deletedRows(), c.deleted);
    // The soft deletions are stamped edits, the table is told of them, and
    // rows deleted before keep their deletion.
    const qint64 stamp = storedSecondsOfMoment(f.clock.now());
    const std::set<QString> notices = takeNotices();
    qint64 deletedBefore = 0;
    for (const Placed& placed : c.rows) deletedBefore += placed.row.deletedAt.has_value() ? 1 : 0;
    qint64 keptDeletions = 0;
    for (const char* table : kTables) {
      const QString name = QLatin1String(table);
      const qint64 stamped =
          integer(QStringLiteral("SELECT count(*) FROM %1 WHERE deleted_at = %2").arg(name).arg(stamp));
      EXPECT_EQ(notices.contains(name), stamped > 0) << table;
      keptDeletions +=
          integer(QStringLiteral("SELECT count(*) FROM %1 WHERE deleted_at IS NOT NULL AND deleted_at != %2")
                      .arg(name)
                      .arg(stamp));
    }
    EXPECT_EQ(keptDeletions, deletedBefore);
  }
}

TEST_F(NaturalKeySurvivorsTest, WaitsForACleanDatesCorrection) {
  price({1, 1, storedDay(2024, 3, 7), std::nullopt, 1});
  price({2, 1, storedDay(2024, 3, 7), std::nullopt, 2});
  db->datesCorrection().record(DatesCorrectionResult::noBackupMethod, std::nullopt);
  keepOneSurvivorPerNaturalKeyOf(*db).waitForFinished();
  EXPECT_TRUE(deletedRows().empty());
}

TEST_F(NaturalKeySurvivorsTest, AFailureRollsTheWholeStepBack) {
  price({1, 1, storedDay(2024, 3, 7), std::nullopt, 1});
  price({2, 1, storedDay(2024, 3, 7), std::nullopt, 2});
  reconciliation({.id = 1, .parent = 1, .day = storedDay(2024, 3, 7), .uid = {}, .updatedAt = 1, .balance = "x"});
  reconciliation({.id = 2, .parent = 1, .day = storedDay(2024, 3, 7), .uid = {}, .updatedAt = 2, .balance = "1"});
  (void)takeNotices();
  EXPECT_THROW(keepOneSurvivorPerNaturalKeyOf(*db).waitForFinished(), DecimalFormatError);
  EXPECT_TRUE(deletedRows().empty());
  EXPECT_TRUE(takeNotices().empty());
}

}  // namespace
}  // namespace pv
