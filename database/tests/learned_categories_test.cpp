#include <gtest/gtest.h>

#include "database/access/lists/learned_categories.h"
#include "stamped_document.h"

namespace pv {
namespace {

class LearnedCategories : public testing::StampedDocument {
 protected:
  LearnedCategories() {
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (7, 'Food', 'c7', 1), (8, 'Fuel', 'c8', 1)");
    exec("INSERT INTO payees (id, name, uid, updated_at) VALUES (3, 'Shop', 'p3', 1)");
  }

  // payee/description=category x hits of each rule, in id order.
  std::optional<QString> rules() {
    return text(QStringLiteral(
        "SELECT group_concat(r, ',') FROM (SELECT ifnull(payee_id, '-') || '/' || ifnull(normalized_description, '-') "
        "|| '=' || category_id || 'x' || hit_count AS r FROM category_learning_rules "
        "ORDER BY id)"));
  }
};

TEST_F(LearnedCategories, TheSameCategoryCountsHitsAndAnotherStartsOver) {
  const QString coffee = QStringLiteral("corner coffee");
  learnCategoryForDescription(*db, coffee, 7).waitForFinished();
  learnCategoryForDescription(*db, coffee, 7).waitForFinished();
  EXPECT_EQ(rules(), QStringLiteral("-/corner coffee=7x2"));
  learnCategoryForDescription(*db, coffee, 8).waitForFinished();
  learnCategoryForPayee(*db, 3, 7).waitForFinished();
  learnCategoryForPayee(*db, 3, 7).waitForFinished();
  EXPECT_EQ(rules(), QStringLiteral("-/corner coffee=8x1,3/-=7x2"));
  EXPECT_EQ(lookupLearnedCategoryForDescription(*db, coffee).result(), 8);
  EXPECT_EQ(lookupLearnedCategoryForPayee(*db, 3).result(), 7);
  EXPECT_EQ(lookupLearnedCategoryForDescription(*db, QStringLiteral("Corner Coffee")).result(), std::nullopt)
      << "descriptions are compared exactly";
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM category_learning_rules WHERE length(uid) = 32 AND "
                                   "updated_at >= 1000")),
            2);
}

TEST_F(LearnedCategories, AnEmptyDescriptionNeitherLearnsNorFinds) {
  learnCategoryForDescription(*db, QString(), 7).waitForFinished();
  EXPECT_EQ(rules(), std::nullopt);
  exec("INSERT INTO category_learning_rules (normalized_description, category_id, uid, updated_at) "
       "VALUES ('', 7, 'r0', 1)");
  EXPECT_EQ(lookupLearnedCategoryForDescription(*db, QString()).result(), std::nullopt);
}

TEST_F(LearnedCategories, ASoftDeletedRuleIsUpdatedButNeverFound) {
  exec("INSERT INTO category_learning_rules (id, payee_id, category_id, hit_count, uid, updated_at, deleted_at) "
       "VALUES (1, 3, 7, 4, 'r1', 1, 50)");
  EXPECT_EQ(lookupLearnedCategoryForPayee(*db, 3).result(), std::nullopt);
  learnCategoryForPayee(*db, 3, 7).waitForFinished();
  EXPECT_EQ(text(QStringLiteral("SELECT category_id || 'x' || hit_count || '|' || deleted_at || '|' || "
                                "(updated_at > 1) FROM category_learning_rules")),
            QStringLiteral("7x5|50|1"));
  EXPECT_EQ(lookupLearnedCategoryForPayee(*db, 3).result(), std::nullopt);
}

}  // namespace
}  // namespace pv
