#include <gtest/gtest.h>


#include "core/enums.h"
#include "core/natural_key_uid.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/schema/converters.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/goals_table.h"
#include "keyed_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using Change = BudgetMonthRecordChange;

// Category 1 has an opaque uid, category 2 one that natural keys refuse.
class BudgetMonths : public testing::KeyedDocument {
 protected:
  BudgetMonths() {
    exec(QStringLiteral("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Food', ?, 1), "
                        "(2, 'Rent', 'k2', 1)"),
         {SqlValue(opaque(0x201))});
  }

  struct MonthRow {
    qint64 id;
    const char* month;
    const char* limit;
    std::optional<qint64> deletedAt = std::nullopt;
    qint64 category = 1;
  };
  void monthRow(const MonthRow& r) { monthRow(r.id, r.month, r.limit, r.deletedAt, r.category); }
  void monthRow(qint64 id, const char* month, const char* limit, std::optional<qint64> deletedAt = std::nullopt,
                qint64 category = 1) {
    exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at, "
                        "deleted_at) VALUES (?, ?, ?, ?, ?, 5, ?)"),
         {id, category, CalendarDayConverter::bound(day(month)), QString::fromLatin1(limit),
          QStringLiteral("b%1").arg(id), nullable(deletedAt)});
  }

  // "id|yyyy-MM-dd|limit|uid|updated_at|deleted_at" of every row, by id.
  QStringList rows() {
    return db
        ->run<QStringList>([this](Connection& c) {
          Statement s = c.prepare("SELECT * FROM budget_limit_history ORDER BY id");
          QStringList out;
          while (s.step()) {
            const BudgetLimitHistoryData r = db->budgetLimitHistory().map(s.row());
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(r.id)
                       .arg(r.month.toString(Qt::ISODate), r.limit.toString(), r.uid.value_or(QStringLiteral("-")))
                       .arg(r.updatedAt ? QString::number(secs(*r.updatedAt)) : QStringLiteral("-"),
                            r.deletedAt ? QString::number(secs(*r.deletedAt)) : QStringLiteral("-"));
          }
          return out;
        })
        .result();
  }

  Change set(const char* dayText, const char* limit, qint64 category = 1) {
    return setBudgetMonthRecord(*db, category, day(dayText), dec(limit)).result();
  }
};

TEST_F(BudgetMonths, SettingAMonthWritesOnItsRowAndKeepsOneLive) {
  const struct {
    const char* name;
    std::vector<MonthRow> seed;
    const char* day;
    const char* limit;
    Change change;
    QStringList after;
  } cases[] = {
      {"zero without a live row writes nothing",
       {{1, "2025-03-01", "80", 7}}, "2025-03-09", "0", Change::none,
       {"1|2025-03-01|80|b1|5|7"}},
      {"zero soft-deletes every live row of the month, updated_at stays",
       {{1, "2025-03-01", "80"}, {2, "2025-03-15", "90"}, {3, "2025-04-01", "10"}},
       "2025-03-31", "0.00", Change::removed,
       {"1|2025-03-01|80|b1|5|1000", "2|2025-03-15|90|b2|5|1000", "3|2025-04-01|10|b3|5|-"}},
      {"a deleted row is revived with its id and uid",
       {{1, "2025-03-01", "80", 7}}, "2025-03-17", "250", Change::added,
       {"1|2025-03-01|250|b1|1000|-"}},
      {"of two deleted rows the one deleted last, the higher id on a tie",
       {{1, "2025-03-01", "1", 9}, {2, "2025-03-01", "2", 9}, {3, "2025-03-01", "3", 8}},
       "2025-03-02", "250", Change::added,
       {"1|2025-03-01|1|b1|5|9", "2|2025-03-01|250|b2|1000|-", "3|2025-03-01|3|b3|5|8"}},
      {"the lowest live row is overwritten and the others go",
       {{4, "2025-03-01", "1"}, {6, "2025-03-01", "2", 3}, {9, "2025-03-20", "3"}},
       "2025-03-05", "250", Change::replaced,
       {"4|2025-03-01|250|b4|1000|-", "6|2025-03-01|2|b6|5|3", "9|2025-03-20|3|b9|5|1000"}},
      {"a row stored on the 15th counts for its month and moves to the 1st",
       {{1, "2025-03-15", "80"}}, "2025-03-01", "12.5", Change::replaced,
       {"1|2025-03-01|12.5|b1|1000|-"}},
      {"another category's row is not the month's",
       {{1, "2025-03-01", "80", std::nullopt, 2}}, "2025-03-17", "0", Change::none,
       {"1|2025-03-01|80|b1|5|-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM budget_limit_history");
    for (const MonthRow& row : c.seed) monthRow(row);
    (void)takeTold();
    EXPECT_EQ(set(c.day, c.limit), c.change) << toString(c.change).toStdString();
    EXPECT_EQ(rows(), c.after);
    EXPECT_EQ(takeTold().size(), c.change == Change::none ? 0U : 1U) << "one commit, or none";
  }
  EXPECT_EQ(toString(Change::replaced), QStringLiteral("BudgetMonthRecordChange.replaced"));
}

TEST_F(BudgetMonths, ANewMonthRowTakesItsNaturalKeyUidWhenTheDocumentHasAKey) {
  const QString random = nextRandomUid();
  EXPECT_EQ(set("2025-03-17", "250"), Change::added);
  EXPECT_EQ(rows(), QStringList{QStringLiteral("1|2025-03-01|250|") + random + QStringLiteral("|1000|-")})
      << "no key: the column's random uid";

  giveUidKey();
  EXPECT_EQ(set("2025-04-30", "10"), Change::added);
  EXPECT_EQ(text("SELECT uid FROM budget_limit_history WHERE category_id = 1 AND \"limit\" = '10'"),
            budgetMonthUid(uidKey, opaque(0x201), QDate(2025, 4, 1)))
      << "every device with the key makes the same uid";
  EXPECT_EQ(set("2025-04-02", "0", 2), Change::none);
  EXPECT_EQ(set("2025-04-02", "7", 2), Change::added);
  EXPECT_EQ(text("SELECT uid FROM budget_limit_history WHERE category_id = 2"),
            QStringLiteral("%1").arg(tables.defaults.issued(), 32, 10, QLatin1Char('0')))
      << "a category uid that is not opaque makes no natural key";
}

TEST_F(BudgetMonths, TwoCallsForOneNewMonthAtOnceLeaveOneRow) {
  giveUidKey();
  ASSERT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_budget_limit_history_uid'"), 1);
  // Each call reads and writes in one transaction, so the second finds the
  // row of the first instead of inserting the same uid again.
  QFuture<Change> first = setBudgetMonthRecord(*db, 1, day("2025-06-03"), dec("40"));
  QFuture<Change> second = setBudgetMonthRecord(*db, 1, day("2025-06-20"), dec("60"));
  QFuture<void> third = upsertBudgetLimitHistory(*db, BudgetLimitHistoryCompanion::insert(1, day("2025-06-01"), dec("70")));
  EXPECT_EQ(first.result(), Change::added);
  EXPECT_EQ(second.result(), Change::replaced);
  third.waitForFinished();
  EXPECT_EQ(count("SELECT count(*) FROM budget_limit_history"), 1);
  EXPECT_EQ(text("SELECT \"limit\" FROM budget_limit_history"), QStringLiteral("70"));
}

TEST_F(BudgetMonths, RecordsOfACategoryAreLiveAndLatestMonthFirst) {
  monthRow(1, "2025-02-01", "1");
  monthRow(2, "2025-03-01", "2");
  monthRow(3, "2025-03-10", "3");
  monthRow(4, "2025-04-01", "4", 9);
  monthRow(5, "2025-05-01", "5", std::nullopt, 2);
  std::vector<qint64> ids;
  for (const BudgetLimitHistoryData& row : budgetMonthRecordsOf(*db, 1).result()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<qint64>{3, 2, 1})) << "the 10th counts as March, the higher id first";

  removeBudgetMonthRecord(*db, 2).waitForFinished();
  removeBudgetMonthRecord(*db, 4).waitForFinished();
  EXPECT_EQ(rows().mid(1, 3), (QStringList{"2|2025-03-01|2|b2|5|1000", "3|2025-03-10|3|b3|5|-",
                                           "4|2025-04-01|4|b4|5|9"}))
      << "an already deleted row keeps its moment";
}

TEST_F(BudgetMonths, TheImportUpsertWritesTheCompanionOnTheMonthsRow) {
  for (const auto& [row, field] : {std::pair{BudgetLimitHistoryCompanion{.month = day("2025-03-01")}, "categoryId"},
                                   std::pair{BudgetLimitHistoryCompanion{.categoryId = 1}, "month"}}) {
    try {
      upsertBudgetLimitHistory(*db, row).waitForFinished();
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), field);
    }
  }

  monthRow(3, "2025-03-01", "1", 9);
  monthRow(4, "2025-03-01", "2", 8);
  upsertBudgetLimitHistory(*db, BudgetLimitHistoryCompanion::insert(1, day("2025-03-20"), dec("30"))).waitForFinished();
  EXPECT_EQ(rows(), (QStringList{"3|2025-03-20|30|b3|1000|-", "4|2025-03-01|2|b4|5|8"}))
      << "the month as given, on the row deleted last";

  monthRow(5, "2025-03-02", "5");
  upsertBudgetLimitHistory(*db, BudgetLimitHistoryCompanion::insert(1, day("2025-03-01"), dec("31"))).waitForFinished();
  EXPECT_EQ(rows()[0], QStringLiteral("3|2025-03-01|31|b3|1001|-")) << "later than its own stamp";
  EXPECT_EQ(rows()[2], QStringLiteral("5|2025-03-02|5|b5|5|-")) << "other live rows stay";

  giveUidKey();
  upsertBudgetLimitHistory(*db, BudgetLimitHistoryCompanion::insert(1, day("2025-07-01"), dec("1"),
                                                                    {.uid = QStringLiteral("given")}))
      .waitForFinished();
  upsertBudgetLimitHistory(*db, BudgetLimitHistoryCompanion::insert(1, day("2025-08-01"), dec("1"))).waitForFinished();
  EXPECT_EQ(text("SELECT uid FROM budget_limit_history WHERE id = 6"), QStringLiteral("given"));
  EXPECT_EQ(text("SELECT uid FROM budget_limit_history WHERE id = 7"),
            budgetMonthUid(uidKey, opaque(0x201), QDate(2025, 8, 1)));
}

TEST_F(BudgetMonths, TheWatchListsEveryLiveMonthRow) {
  testsupport::ensureApplication();
  monthRow(1, "2025-02-01", "1");
  monthRow(2, "2025-03-01", "2", 4);
  testing::Recording<std::vector<BudgetLimitHistoryData>> seen;
  const WatchSubscription subscription = watchBudgetLimitHistory(*db).subscribe(seen.handlers());
  testing::settleWatches(*db);
  EXPECT_EQ(set("2025-03-01", "9", 2), Change::added);
  testing::settleWatches(*db);
  ASSERT_EQ(seen.values.size(), 2U);
  EXPECT_EQ(seen.values[0].size(), 1U);
  EXPECT_EQ(seen.values[1].size(), 2U);
}

class Goals : public testing::StampedDocument {
 protected:
  Goals() { exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)"); }

  static GoalsCompanion goal(const char* name, qint64 portfolio = 1) {
    return GoalsCompanion::insert(QString::fromLatin1(name), code(GoalType::savings), 1, dec("500"),
                                  {.portfolioId = portfolio});
  }
};

TEST_F(Goals, WritesAreStampedAndListsArePerPortfolioNewestFirst) {
  testsupport::ensureApplication();
  testing::Recording<std::vector<Goal>> seen;
  const WatchSubscription subscription = watchGoals(*db, 1).subscribe(seen.handlers());
  const qint64 first = addGoal(*db, goal("Car")).result();
  const qint64 second = addGoal(*db, goal("House")).result();
  (void)addGoal(*db, goal("Elsewhere", 2)).result();
  EXPECT_EQ(integer("SELECT updated_at FROM goals WHERE id = ?", {first}), 1000);
  EXPECT_EQ(goalCount(*db, 1).result(), 2);
  testing::settleWatches(*db);
  ASSERT_FALSE(seen.values.empty());
  ASSERT_EQ(seen.values.back().size(), 2U);
  EXPECT_EQ(seen.values.back()[0].id, second);

  clock.advance(std::chrono::seconds(5));
  updateGoal(*db, first, {.name = QStringLiteral("Bike")}).waitForFinished();
  EXPECT_EQ(text("SELECT name || '|' || target_amount || '|' || updated_at FROM goals WHERE id = ?", {first}),
            QStringLiteral("Bike|500|1005"));
  deleteGoal(*db, second).waitForFinished();
  EXPECT_EQ(text("SELECT updated_at || '|' || deleted_at FROM goals WHERE id = ?", {second}),
            QStringLiteral("1000|1005"));
  EXPECT_EQ(goalCount(*db, 1).result(), 1);
  updateGoal(*db, 99, {.name = QStringLiteral("x")}).waitForFinished();
  deleteGoal(*db, 99).waitForFinished();
  EXPECT_EQ(integer("SELECT count(*) FROM goals"), 3);
}

}  // namespace
}  // namespace pv
