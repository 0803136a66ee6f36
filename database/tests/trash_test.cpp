#include <gtest/gtest.h>

#include "core/tests/test_application.h"
#include "database/access/lists/trash.h"
#include "database/engine/database_error.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "ledger_rows.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::Recording;

class Trash : public testing::LedgerRows {
 protected:
  std::vector<qint64> unusedPayees() { return unusedPayeeIds(*db).result(); }
  std::vector<qint64> unusedCategories() { return unusedCategoryIds(*db).result(); }

  QStringList queued() { return rows("SELECT record_uid, record_type, deleted_at > 0 FROM pending_changes ORDER BY 1"); }
};

TEST_F(Trash, UnusedPayeesAreLiveActiveAndNamedByNothing) {
  payee(1);              // a live transaction
  payee(2);              // only a soft-deleted transaction
  payee(3);              // only a soft-deleted schedule
  payee(4);              // nothing
  payee(5, 9);           // nothing, but already in the trash
  payee(6, {}, false);   // nothing, but inactive
  payee(7);              // only a learning rule
  payee(8);              // nothing
  category(1, "Food");
  transaction(1, 1, std::nullopt);
  transaction(2, 2, std::nullopt, 5);
  schedule(1, 3, std::nullopt, {}, 5);
  rule(1, 7, 1);
  schedule(2, 1, std::nullopt);
  EXPECT_EQ(unusedPayees(), (std::vector<qint64>{4, 7, 8}));

  (void)takeTold();
  EXPECT_EQ(deleteUnusedPayees(*db).result(), (std::vector<qint64>{4, 7, 8}));
  EXPECT_EQ(rows("SELECT id FROM payees WHERE deleted_at = 1000 AND updated_at = 1 ORDER BY id"),
            (QStringList{"4", "7", "8"}));
  EXPECT_EQ(takeTold().size(), 1u) << "one transaction";

  const QStringList before = snapshot();
  EXPECT_EQ(deleteUnusedPayees(*db).result(), std::vector<qint64>{});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(takeTold().empty()) << "nothing written";
}

TEST_F(Trash, ManyUnusedPayeesGoInListsOfAtMost500) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
       "INSERT INTO payees (id, name, uid, updated_at) SELECT i, 'P' || i, printf('p%031d', i), 1 FROM n");
  EXPECT_EQ(deleteUnusedPayees(*db).result().size(), 1234u);
  EXPECT_EQ(integer("SELECT count(*) FROM payees WHERE deleted_at = 1000"), 1234);
  restorePayees(*db, unusedPayeeIds(*db).result()).waitForFinished();  // none are live: restores nothing
  std::vector<qint64> all(1234);
  for (qint64 i = 0; i < 1234; ++i) all[static_cast<std::size_t>(i)] = i + 1;
  restorePayees(*db, all).waitForFinished();
  EXPECT_EQ(integer("SELECT count(*) FROM payees WHERE deleted_at IS NULL AND updated_at = 1001"), 1234);
}

TEST_F(Trash, UnusedCategoriesCountEveryKindOfUse) {
  category(1, "Txn");
  category(2, "Split");
  category(3, "Bill");
  category(4, "Line");
  category(5, "Budget", std::nullopt, "12.5");
  category(6, "History");
  category(7, "Old history");
  category(8, "Default");
  category(9, "Food");
  category(10, "Food:Groceries");
  category(11, "Food:Groceries:Organic");
  category(12, "Gone", 5);
  category(13, "Nothing");
  category(14, "Zero budget", std::nullopt, "0.00");
  category(15, "Rule");
  category(16, "Parent of gone");
  category(17, "PARENT OF GONE:Used", 5);
  payee(1, std::nullopt, true, 8);
  transaction(1, std::nullopt, 1, 5);
  transaction(2, std::nullopt, 10);
  transaction(3, std::nullopt, 17);
  split(1, 1, 2);
  schedule(1, std::nullopt, 3, {}, 5);
  schedule(2, std::nullopt, std::nullopt,
           QStringLiteral(R"({"s":[{"a":"-1","k":"%1"},{"a":"-2","k":"unknown"}]})").arg(uidOf("c", 4)));
  history(1, 6);
  history(2, 7, 5);
  rule(1, std::nullopt, 15);
  EXPECT_EQ(unusedCategories(), (std::vector<qint64>{7, 11, 13, 14, 15}));

  // A child-line text that does not read names nothing.
  exec(QStringLiteral("UPDATE scheduled_transactions SET children = ? WHERE id = 2"),
       {QStringLiteral(R"({"s":[{"a":"x","k":"%1"}]})").arg(uidOf("c", 4))});
  EXPECT_EQ(unusedCategories(), (std::vector<qint64>{4, 7, 11, 13, 14, 15}));
  EXPECT_EQ(deleteUnusedCategories(*db).result(), (std::vector<qint64>{4, 7, 11, 13, 14, 15}));
  EXPECT_EQ(rows("SELECT id FROM categories WHERE deleted_at = 1000 ORDER BY id"),
            (QStringList{"4", "7", "11", "13", "14", "15"}));
}

TEST_F(Trash, RestoresTouchOnlySoftDeletedRows) {
  payee(1);
  payee(2, 7);
  category(1, "Food");
  category(2, "Rent", 7);
  restorePayees(*db, {1, 2, 99}).waitForFinished();
  restoreCategories(*db, {99, 2, 1}).waitForFinished();
  EXPECT_EQ(rows("SELECT id, deleted_at, updated_at FROM payees ORDER BY id"),
            (QStringList{"1|NULL|1", "2|NULL|1000"}));
  EXPECT_EQ(rows("SELECT id, deleted_at, updated_at FROM categories ORDER BY id"),
            (QStringList{"1|NULL|1", "2|NULL|1000"}));

  // The single restore renews a live row too, and passes over an unknown id.
  restorePayee(*db, 1).waitForFinished();
  restoreCategory(*db, 99).waitForFinished();
  EXPECT_EQ(rows("SELECT id, deleted_at, updated_at FROM payees ORDER BY id"),
            (QStringList{"1|NULL|1000", "2|NULL|1000"}));
}

TEST_F(Trash, PurgingAPayeeClearsItsReferencesAndQueuesItsRules) {
  category(1, "Food");
  payee(1, 5);
  payee(2);
  transaction(1, 1, std::nullopt);
  transaction(2, 1, std::nullopt, 5);
  transaction(3, 2, std::nullopt);
  schedule(1, 1, std::nullopt);
  rule(1, 1, 1);
  rule(2, 2, 1);
  purgePayee(*db, 1).waitForFinished();
  EXPECT_EQ(rows("SELECT id, payee_id, updated_at FROM transactions ORDER BY id"),
            (QStringList{"1|NULL|1000", "2|NULL|1000", "3|2|1"}));
  EXPECT_EQ(rows("SELECT id, payee_id, updated_at FROM scheduled_transactions"), QStringList{"1|NULL|1000"});
  EXPECT_EQ(rows("SELECT id FROM category_learning_rules"), QStringList{"2"});
  EXPECT_EQ(queued(), QStringList{"'" + uidOf("r", 1) + "'|'CategoryLearningRule'|1"});
  EXPECT_EQ(rows("SELECT id FROM payees"), QStringList{"2"});

  const QStringList before = snapshot();
  purgePayee(*db, 99).waitForFinished();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Trash, PurgingACategoryClearsEveryReference) {
  category(1, "Food", 5);
  category(2, "Food:Groceries");
  category(3, "Rent");
  payee(1, std::nullopt, true, 1);
  transaction(1, std::nullopt, 1);
  transaction(2, std::nullopt, std::nullopt);
  transaction(3, std::nullopt, 3);
  split(1, 2, 1);
  split(2, 2, 3);
  schedule(1, std::nullopt, 1,
           QStringLiteral(R"({"s":[{"a":"-1.50","k":"%1","c":"a"},{"a":"-2","k":"%2"},{"a":"-3","k":"%1"}],"t":["g"]})")
               .arg(uidOf("c", 1), uidOf("c", 3)));
  schedule(2, std::nullopt, 3, QStringLiteral("[\"%1\"").arg(uidOf("c", 1)));  // does not read: kept
  rule(1, std::nullopt, 1);
  history(1, 1, 5);
  history(2, 3);
  purgeCategory(*db, 1).waitForFinished();

  EXPECT_EQ(rows("SELECT id, category_id, updated_at FROM transactions ORDER BY id"),
            (QStringList{"1|NULL|1000", "2|NULL|1000", "3|3|1"}))
      << "the parent of a cleared split line is re-stamped";
  EXPECT_EQ(rows("SELECT id, category_id, updated_at FROM transaction_splits ORDER BY id"),
            (QStringList{"1|NULL|1", "2|3|1"}));
  EXPECT_EQ(rows("SELECT id, category_id, children, updated_at FROM scheduled_transactions ORDER BY id"),
            (QStringList{QStringLiteral(R"(1|NULL|'{"s":[{"a":"-1.50","c":"a"},{"a":"-2","k":"%1"},{"a":"-3"}],)"
                                        R"("t":["g"]}'|1001)")
                             .arg(uidOf("c", 3)),
                         QStringLiteral("2|3|'[\"%1\"'|1").arg(uidOf("c", 1))}))
      << "both lines lose the category, amounts and the rest kept as stored; the row is written once, then "
         "again by the every-row clearing of category_id";
  EXPECT_EQ(rows("SELECT id, default_category_id, updated_at FROM payees"), QStringList{"1|NULL|1000"});
  EXPECT_EQ(rows("SELECT count(*) FROM category_learning_rules"), QStringList{"0"});
  EXPECT_EQ(rows("SELECT id FROM budget_limit_history"), QStringList{"2"});
  EXPECT_EQ(queued(), (QStringList{"'" + uidOf("h", 1) + "'|'BudgetLimitHistory'|1",
                                   "'" + uidOf("r", 1) + "'|'CategoryLearningRule'|1"}));
  EXPECT_EQ(rows("SELECT id FROM categories ORDER BY id"), (QStringList{"2", "3"})) << "sub-categories stay";
}

TEST_F(Trash, AFailedPurgeLeavesTheDocumentAsItWas) {
  category(1, "Food", 5);
  payee(1, 5, true, 1);
  transaction(1, 1, 1);
  split(1, 1, 1);
  schedule(1, 1, 1, QStringLiteral(R"({"s":[{"a":"-1","k":"%1"}]})").arg(uidOf("c", 1)));
  rule(1, 1, 1);
  history(1, 1);
  failOn("DELETE", "categories");
  failOn("DELETE", "payees");
  const QStringList before = snapshot();
  EXPECT_THROW(purgeCategory(*db, 1).waitForFinished(), DatabaseError);
  EXPECT_EQ(snapshot(), before);
  EXPECT_THROW(purgePayee(*db, 1).waitForFinished(), DatabaseError);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Trash, DeletedRowStreamsShowTheLatestFirst) {
  testsupport::ensureApplication();
  payee(1, 30);
  payee(2, 20);
  payee(3);
  category(1, "Food", 10);
  Recording<std::vector<Payee>> payees;
  Recording<std::vector<Category>> categories;
  WatchSubscription s1;
  WatchSubscription s2;
  testing::subscribeAndWait(watchDeletedPayees(*db), payees, s1);
  testing::subscribeAndWait(watchDeletedCategories(*db), categories, s2);
  EXPECT_EQ(testing::idsOf(payees.values), (std::vector<std::vector<qint64>>{{1, 2}}));
  EXPECT_EQ(testing::idsOf(categories.values), (std::vector<std::vector<qint64>>{{1}}));

  exec("UPDATE payees SET deleted_at = 40 WHERE id = 3");
  restorePayee(*db, 1).waitForFinished();
  testing::settleWatches(*db);
  purgePayee(*db, 2).waitForFinished();
  testing::settleWatches(*db);
  EXPECT_EQ(testing::idsOf(payees.values), (std::vector<std::vector<qint64>>{{1, 2}, {3, 2}, {3}}));
}

}  // namespace
}  // namespace pv
