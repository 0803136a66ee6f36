#include <gtest/gtest.h>

#include "database/access/lists/merges.h"
#include "database/access/lists/trash.h"
#include "database/engine/database_error.h"
#include "ledger_rows.h"
#include "thrown_by.h"

namespace pv {
namespace {

using testing::thrownBy;

class Merges : public testing::LedgerRows {
 protected:
  MergeResult payees(std::vector<qint64> sources, qint64 target) {
    return mergePayees(*db, std::move(sources), target).result();
  }
  MergeResult categories(qint64 source, qint64 target) { return mergeCategories(*db, source, target).result(); }

  // Child lines naming the categories by uid: {amount, category id, comment}.
  static QString lines(std::initializer_list<std::tuple<const char*, qint64, const char*>> items,
                       const char* tags = "") {
    QStringList parts;
    for (const auto& [amount, categoryId, comment] : items) {
      QString part = QStringLiteral(R"({"a":"%1","k":"%2")").arg(QLatin1String(amount), uidOf("c", categoryId));
      if (*comment != '\0') part += QStringLiteral(R"(,"c":"%1")").arg(QLatin1String(comment));
      parts << part + QLatin1Char('}');
    }
    QString text = QStringLiteral(R"({"s":[)") + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    if (*tags != '\0') text += QStringLiteral(R"(,"t":[")") + QLatin1String(tags) + QStringLiteral(R"("])");
    return text + QLatin1Char('}');
  }

  std::optional<QString> childrenOf(qint64 scheduleId) {
    return text(QStringLiteral("SELECT children FROM scheduled_transactions WHERE id = ?"), {scheduleId});
  }
};

TEST_F(Merges, PayeeMergeRefusalsWriteNothing) {
  payee(1);
  payee(2);
  payee(3);
  payee(4, 7);
  transaction(1, 1, std::nullopt);
  const struct {
    std::vector<qint64> sources;
    qint64 target;
  } cases[] = {
      {{}, 3},      // no source
      {{1, 3}, 3},  // the target among the sources
      {{1, 9}, 3},  // a missing source
      {{1, 4}, 3},  // a soft-deleted source
      {{1}, 4},     // a soft-deleted target
      {{1}, 9},     // a missing target
  };
  const QStringList before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<MergeRefusedException> refused =
        thrownBy<MergeRefusedException>([&] { (void)payees(c.sources, c.target); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->refusal(), MergeRefusal::notDistinct);
    EXPECT_STREQ(refused->what(), "MergeRefusedException(MergeRefusal.notDistinct)");
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(Merges, PayeeMergeRewritesEveryReferenceAndItsUndoPutsThemBack) {
  category(1, "Food");
  payee(1);
  payee(2);
  payee(3);
  transaction(1, 1, std::nullopt);
  transaction(2, 1, std::nullopt, 5);  // soft-deleted rows are rewritten too
  transaction(3, 2, std::nullopt);
  transaction(4, 3, std::nullopt);  // the target's own
  transaction(5, std::nullopt, std::nullopt);
  schedule(1, 2, std::nullopt, {}, 5);
  rule(1, 1, 1);
  const QStringList before = references();

  const MergeResult merge = payees({2, 1, 2}, 3);
  EXPECT_EQ(merge.sourceIds, (std::vector<qint64>{2, 1}));
  EXPECT_EQ(merge.targetId, 3);
  EXPECT_EQ(merge.rewrittenTransactions, (std::map<qint64, qint64>{{1, 1}, {2, 1}, {3, 2}}));
  EXPECT_EQ(merge.rewrittenSchedules, (std::map<qint64, qint64>{{1, 2}}));
  EXPECT_TRUE(merge.rewrittenSplits.empty() && merge.rewrittenPayeeDefaults.empty() &&
              merge.rewrittenScheduleLines.empty());
  EXPECT_EQ(merge.replacements(), 4);
  EXPECT_EQ(rows("SELECT id, payee_id, updated_at FROM transactions ORDER BY id"),
            (QStringList{"1|3|1000", "2|3|1000", "3|3|1000", "4|3|1", "5|NULL|1"}));
  EXPECT_EQ(rows("SELECT id, payee_id, updated_at FROM scheduled_transactions"), QStringList{"1|3|1000"});
  EXPECT_EQ(rows("SELECT id, deleted_at, updated_at FROM payees ORDER BY id"),
            (QStringList{"1|1000|1", "2|1000|1", "3|NULL|1"}))
      << "the sources are soft-deleted, their updated_at kept";
  EXPECT_EQ(rows("SELECT payee_id FROM category_learning_rules"), QStringList{"1"}) << "learning rules stay";
  testing::expectSoundDocument(*db);

  EXPECT_EQ(undoMergePayees(*db, merge).result(), 4);
  EXPECT_EQ(references(), before);
  EXPECT_EQ(rows("SELECT id, updated_at FROM payees WHERE id IN (1, 2) ORDER BY id"),
            (QStringList{"1|1001", "2|1001"}))
      << "restored with a stamp later than their deletion";
  testing::expectSoundDocument(*db);

  const QStringList afterUndo = snapshot();
  EXPECT_EQ(undoMergePayees(*db, merge).result(), 0);
  EXPECT_EQ(snapshot(), afterUndo) << "a second undo does nothing";
}

TEST_F(Merges, PayeeUndoKeepsLaterChangesAndSkipsAPurgedSource) {
  for (qint64 id : {1, 2, 3, 4}) payee(id);
  transaction(1, 1, std::nullopt);
  transaction(2, 1, std::nullopt);
  transaction(3, 2, std::nullopt);
  schedule(1, 2, std::nullopt);
  const MergeResult merge = payees({1, 2}, 3);
  exec("UPDATE transactions SET payee_id = 4 WHERE id = 2");
  purgePayee(*db, 2).waitForFinished();

  EXPECT_EQ(undoMergePayees(*db, merge).result(), 1);
  EXPECT_EQ(rows("SELECT id, payee_id FROM transactions ORDER BY id"), (QStringList{"1|1", "2|4", "3|3"}));
  EXPECT_EQ(rows("SELECT payee_id FROM scheduled_transactions"), QStringList{"3"});
  EXPECT_EQ(rows("SELECT id, deleted_at FROM payees ORDER BY id"), (QStringList{"1|NULL", "3|NULL", "4|NULL"}));
}

TEST_F(Merges, CategoryMergeRefusalsComeInTheirOrder) {
  const struct {
    std::vector<std::pair<const char*, std::optional<qint64>>> categories;  // ids from 1; name and deleted_at
    qint64 source;
    qint64 target;
    std::optional<MergeRefusal> refusal;  // none: merged
  } cases[] = {
      {{{"Food", {}}, {"Food:Groceries", {}}}, 1, 2, MergeRefusal::targetInsideSource},
      {{{"Food", {}}, {"Food:Groceries", {}}, {"Food:Dining", {}}}, 1, 2, MergeRefusal::sourceHasSubcategories},
      {{{"Food", {}}, {"Food:Groceries", {}}, {"Food:Dining", 5}}, 1, 2, MergeRefusal::targetInsideSource},
      {{{"Food", {}}, {"Rent", {}}, {"FOOD:Snacks", {}}}, 1, 2, MergeRefusal::sourceHasSubcategories},
      {{{"Food", {}}, {"Rent", {}}, {"Foodstuff", {}}}, 1, 2, std::nullopt},
      {{{"Food", {}}, {"Rent", {}}, {"Food:Dining", 5}}, 1, 2, std::nullopt},
      {{{"Food", {}}, {"Food:Groceries", {}}, {"Food:Dining", {}}}, 2, 1, std::nullopt},
      {{{"Food", {}}, {"Food:Dining", {}}}, 1, 1, MergeRefusal::notDistinct},
      {{{"Food", {}}, {"Food:Dining", {}}}, 1, 9, MergeRefusal::notDistinct},
      {{{"Food", 5}, {"Food:Dining", {}}}, 1, 2, MergeRefusal::notDistinct},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 categories, %2 into %3").arg(c.categories.size()).arg(c.source).arg(c.target).toStdString());
    exec("DELETE FROM categories");
    qint64 id = 0;
    for (const auto& [name, deletedAt] : c.categories) category(++id, name, deletedAt);
    const QStringList before = snapshot();
    if (c.refusal.has_value()) {
      const std::optional<MergeRefusedException> refused =
          thrownBy<MergeRefusedException>([&] { (void)categories(c.source, c.target); });
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(refused->refusal(), *c.refusal);
      EXPECT_EQ(QString::fromUtf8(refused->what()),
                QStringLiteral("MergeRefusedException(%1)").arg(toString(*c.refusal)));
      EXPECT_EQ(snapshot(), before);
    } else {
      EXPECT_EQ(categories(c.source, c.target).replacements(), 0) << "nothing names the source";
      EXPECT_EQ(text(QStringLiteral("SELECT deleted_at || '|' || updated_at FROM categories WHERE id = ?"),
                     {c.source}),
                QStringLiteral("1000|1"));
      EXPECT_EQ(integer("SELECT count(*) FROM categories WHERE deleted_at = 1000"), 1)
          << "nothing else changes";
    }
  }
}

// Food (1) into Groceries (2); Rent (3) stays out of it.
class CategoryMerges : public Merges {
 protected:
  CategoryMerges() {
    category(1, "Food");
    category(2, "Groceries");
    category(3, "Rent");
    payee(1, std::nullopt, true, 1);
    payee(2, 5, true, 1);
    payee(3, std::nullopt, true, 3);
    transaction(1, std::nullopt, 1);
    transaction(2, std::nullopt, 1, 5);
    transaction(3, std::nullopt, 3);
    transaction(4, std::nullopt, std::nullopt);
    transaction(5, std::nullopt, std::nullopt, 5);
    split(1, 4, 1);
    split(2, 4, 3);
    split(3, 5, 1);  // a line of a soft-deleted transaction
    schedule(1, std::nullopt, 1);
    schedule(2, std::nullopt, 3, lines({{"-2", 1, ""}, {"-3.50", 3, "x"}, {"-1", 1, "memo"}}, "g1"));
    schedule(3, std::nullopt, 3, QStringLiteral("{not json ") + uidOf("c", 1));
    rule(1, std::nullopt, 1);
    history(1, 1);
  }
};

TEST_F(CategoryMerges, MergeRewritesEveryReferenceAndRecordsIt) {
  const MergeResult merge = categories(1, 2);
  EXPECT_EQ(merge.sourceIds, std::vector<qint64>{1});
  EXPECT_EQ(merge.rewrittenTransactions, (std::map<qint64, qint64>{{1, 1}, {2, 1}}));
  EXPECT_EQ(merge.rewrittenSchedules, (std::map<qint64, qint64>{{1, 1}}));
  EXPECT_EQ(merge.rewrittenSplits, (std::map<qint64, qint64>{{1, 1}, {3, 1}}));
  EXPECT_EQ(merge.rewrittenPayeeDefaults, (std::map<qint64, qint64>{{1, 1}, {2, 1}}));
  EXPECT_EQ(merge.rewrittenScheduleLines,
            (std::map<qint64, std::vector<MergedScheduleLine>>{
                {2, {{0, QStringLiteral("-2"), QString()}, {2, QStringLiteral("-1"), QStringLiteral("memo")}}}}));
  EXPECT_EQ(merge.replacements(), 7) << "payee defaults do not count";

  EXPECT_EQ(rows("SELECT id, category_id, updated_at FROM transactions ORDER BY id"),
            (QStringList{"1|2|1000", "2|2|1000", "3|3|1", "4|NULL|1000", "5|NULL|1000"}))
      << "parents of rewritten split lines are re-stamped";
  EXPECT_EQ(rows("SELECT id, category_id, updated_at FROM transaction_splits ORDER BY id"),
            (QStringList{"1|2|1", "2|3|1", "3|2|1"}));
  EXPECT_EQ(rows("SELECT id, category_id, updated_at FROM scheduled_transactions ORDER BY id"),
            (QStringList{"1|2|1000", "2|3|1000", "3|3|1"}));
  EXPECT_EQ(childrenOf(2), lines({{"-2", 2, ""}, {"-3.50", 3, "x"}, {"-1", 2, "memo"}}, "g1"));
  EXPECT_EQ(rows("SELECT id, default_category_id, updated_at FROM payees ORDER BY id"),
            (QStringList{"1|2|1000", "2|2|1000", "3|3|1"}));
  EXPECT_EQ(rows("SELECT category_id FROM category_learning_rules UNION ALL SELECT category_id FROM "
                 "budget_limit_history"),
            (QStringList{"1", "1"}))
      << "learning rules and budget history stay";
  EXPECT_EQ(rows("SELECT id, deleted_at, updated_at FROM categories ORDER BY id"),
            (QStringList{"1|1000|1", "2|NULL|1", "3|NULL|1"}));
}

TEST_F(CategoryMerges, UndoRightAfterPutsEverythingBackAndASecondUndoDoesNothing) {
  const QStringList before = references();
  const MergeResult merge = categories(1, 2);
  EXPECT_EQ(undoMergeCategories(*db, merge).result(), merge.replacements());
  EXPECT_EQ(references(), before) << "amount texts too, \"-3.50\" among them";
  testing::expectSoundDocument(*db);

  const QStringList afterUndo = snapshot();
  EXPECT_EQ(undoMergeCategories(*db, merge).result(), 0);
  EXPECT_EQ(snapshot(), afterUndo);
}

TEST_F(CategoryMerges, UndoLeavesWhatChangedSinceTheMerge) {
  const MergeResult merge = categories(1, 2);
  exec("UPDATE transactions SET category_id = 3 WHERE id = 1");
  exec("UPDATE payees SET default_category_id = 3 WHERE id = 1");
  exec("UPDATE transaction_splits SET category_id = NULL WHERE id = 3");
  // The memo line's comment changed; the first line is still as recorded.
  exec(QStringLiteral("UPDATE scheduled_transactions SET children = ? WHERE id = 2"),
       {lines({{"-2", 2, ""}, {"-3.5", 3, "x"}, {"-1", 2, "note"}}, "g1")});

  EXPECT_EQ(undoMergeCategories(*db, merge).result(), 4)
      << "transaction 2 (soft-deleted), schedule 1, split 1 and the first line";
  EXPECT_EQ(rows("SELECT id, category_id FROM transactions ORDER BY id"),
            (QStringList{"1|3", "2|1", "3|3", "4|NULL", "5|NULL"}));
  EXPECT_EQ(rows("SELECT id, category_id FROM transaction_splits ORDER BY id"),
            (QStringList{"1|1", "2|3", "3|NULL"}));
  EXPECT_EQ(childrenOf(2), lines({{"-2", 1, ""}, {"-3.5", 3, "x"}, {"-1", 2, "note"}}, "g1"));
  EXPECT_EQ(rows("SELECT id, default_category_id FROM payees ORDER BY id"),
            (QStringList{"1|3", "2|1", "3|3"}));
  EXPECT_EQ(rows("SELECT deleted_at FROM categories WHERE id = 1"), QStringList{"NULL"});
}

TEST_F(CategoryMerges, UndoOfAMovedScheduleLineKeepsTheTarget) {
  const MergeResult merge = categories(1, 2);
  const QString moved = lines({{"-3.5", 3, "x"}, {"-2", 2, ""}, {"-1", 2, "memo"}}, "g1");
  exec(QStringLiteral("UPDATE scheduled_transactions SET children = ? WHERE id = 2"), {moved});
  EXPECT_EQ(undoMergeCategories(*db, merge).result(), merge.replacements() - 1);
  EXPECT_EQ(childrenOf(2), lines({{"-3.5", 3, "x"}, {"-2", 2, ""}, {"-1", 1, "memo"}}, "g1"))
      << "the line now at index 0 is not the one recorded";
}

TEST_F(CategoryMerges, UndoAfterTheSourceWasPurgedChangesNothing) {
  const MergeResult merge = categories(1, 2);
  purgeCategory(*db, 1).waitForFinished();
  const QStringList before = snapshot();
  EXPECT_EQ(undoMergeCategories(*db, merge).result(), 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CategoryMerges, AFailureAtTheLastStepLeavesTheDocumentAsItWas) {
  failOn("UPDATE", "categories");
  const QStringList before = snapshot();
  EXPECT_THROW((void)categories(1, 2), DatabaseError);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CategoryMerges, AFailedUndoLeavesTheMergeInPlace) {
  const MergeResult merge = categories(1, 2);
  failOn("UPDATE", "categories");
  const QStringList before = snapshot();
  EXPECT_THROW((void)undoMergeCategories(*db, merge).result(), DatabaseError);
  EXPECT_EQ(snapshot(), before);
  MergeResult twoSources = merge;
  twoSources.sourceIds.push_back(3);
  EXPECT_THROW((void)undoMergeCategories(*db, twoSources).result(), ArgumentError);
}

}  // namespace
}  // namespace pv
