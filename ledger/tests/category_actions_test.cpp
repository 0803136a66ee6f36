// The categories page's rules below the screen: the edits a saved dialog
// needs, adding by name, an edit written whole, a delete and a merge with
// their undo, and the merge refusals' words.
#include "ledger/categories/category_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "database/access/lists/merges.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(CategoryEdits, OnlyChangedValuesAreWrittenAndExpenseBudgetsAreNegative) {
  const Category stored{.id = 1, .name = QStringLiteral("Food"), .notes = QStringLiteral("n")};
  const CategoryEditInputs same{.name = QStringLiteral(" Food "), .expense = true, .notes = QStringLiteral("n")};
  EXPECT_TRUE(categoryEditsOf(stored, same).empty());

  CategoryEditInputs typed = same;
  typed.amount = 100;
  EXPECT_EQ(categoryEditsOf(stored, typed).budget, std::pair(Decimal(-100), BudgetPeriod::oneMonth));
  typed.expense = false;
  EXPECT_EQ(categoryEditsOf(stored, typed).budget, std::pair(Decimal(100), BudgetPeriod::oneMonth));

  Category budgeted = stored;
  budgeted.budgetLimit = -50;
  CategoryEditInputs cleared = same;
  cleared.period = BudgetPeriod::oneWeek;
  EXPECT_EQ(categoryEditsOf(budgeted, cleared).budget, std::pair(Decimal(), BudgetPeriod::oneWeek));

  CategoryEditInputs texts{.name = QStringLiteral("  "), .notes = QStringLiteral(" "), .code = QStringLiteral(" X1 ")};
  const CategoryEdits edits = categoryEditsOf(stored, texts);
  EXPECT_EQ(edits.name, std::nullopt);  // a blank name renames nothing
  EXPECT_EQ(edits.notes, QString());
  EXPECT_EQ(edits.code, QStringLiteral("X1"));
  EXPECT_EQ(categoryEditsOf(stored, {.name = QStringLiteral("Meals"), .notes = QStringLiteral("n")}).name,
            QStringLiteral("Meals"));
}

class CategoryActionsTest : public testsupport::LedgerDocumentTest {
 protected:
  CategoryActionsTest() {
    exec(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '0', 'c1', 1), "
         "(2, 'Food:Groceries', '0', 'c2', 1), (3, 'Meals', '0', 'c3', 1)"_s);
  }
  [[nodiscard]] CategoryActions actions() const { return CategoryActions(*db, std::make_shared<AppLocalizationsEn>()); }
  QString live() { return cells(u"SELECT group_concat(name, '|') FROM categories WHERE deleted_at IS NULL"_s); }
};

TEST_F(CategoryActionsTest, AddingMakesTheTrimmedNameOnceAndABlankNameNothing) {
  for (const QString& typed : {u"  Travel  "_s, u"Travel"_s, u"   "_s, u"Food"_s}) {
    const ListResult result = actions().add(typed).result();
    ASSERT_TRUE(std::holds_alternative<ListDone>(result)) << typed.toStdString();
    EXPECT_FALSE(std::get<ListDone>(result).undo.has_value());
  }
  EXPECT_EQ(live(), u"Food|Food:Groceries|Meals|Travel"_s);
}

TEST_F(CategoryActionsTest, AnEditWritesEveryChangeAndADeleteOffersItsUndoByTheRowsName) {
  const ListResult edited = actions()
                                .edit(3, CategoryEdits{.name = u"Dining"_s,
                                                       .budget = std::pair(Decimal(-100), BudgetPeriod::oneWeek),
                                                       .notes = u"out"_s,
                                                       .code = u" D1 "_s})
                                .result();
  ASSERT_TRUE(std::holds_alternative<ListDone>(edited));
  EXPECT_EQ(cells(u"SELECT name, budget_limit, notes, code FROM categories WHERE id = 3"_s), u"Dining|-100|out|D1"_s);

  const ListResult removed = actions().remove(2, u"Groceries"_s).result();
  ASSERT_TRUE(std::holds_alternative<ListDone>(removed));
  const std::optional<ListUndo>& undo = std::get<ListDone>(removed).undo;
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->label, u"Groceries moved to trash"_s);
  EXPECT_EQ(live(), u"Food|Dining"_s);
  undo->undo(*db).waitForFinished();
  EXPECT_EQ(live(), u"Food|Food:Groceries|Dining"_s);
}

TEST_F(CategoryActionsTest, AMergeIsUndoneByItsEntryAndARefusedOneWritesNothing) {
  exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
  exec(u"INSERT INTO accounts (id, name, portfolio_id, uid, updated_at) VALUES (1, 'Cash', 1, 'a1', 1)"_s);
  exec(u"INSERT INTO transactions (id, account_id, date, type, amount, category_id, uid, updated_at) VALUES "
       "(1, 1, 0, 0, '1', 2, 't1', 1)"_s);
  QFuture<ListUndo> refused = actions().merge(1, u"Food"_s, 3, u"Meals"_s);
  try {
    refused.waitForFinished();
    ADD_FAILURE() << "merged";
  } catch (const MergeRefusedException& refusal) {
    EXPECT_EQ(refusal.refusal(), MergeRefusal::sourceHasSubcategories);
  }
  EXPECT_EQ(live(), u"Food|Food:Groceries|Meals"_s);

  const ListUndo undo = actions().merge(2, u"Food:Groceries"_s, 3, u"Meals"_s).result();
  EXPECT_EQ(undo.label, u"Merged Food:Groceries into Meals. 1 replacement was made."_s);
  EXPECT_EQ(cells(u"SELECT category_id FROM transactions"_s), u"3"_s);
  undo.undo(*db).waitForFinished();
  EXPECT_EQ(cells(u"SELECT category_id FROM transactions"_s), u"2"_s);
  EXPECT_EQ(live(), u"Food|Food:Groceries|Meals"_s);
}

TEST(CategoryMergeRefusal, EachRefusalHasItsOwnWords) {
  struct Case {
    MergeRefusal refusal;
    QString words;
  };
  const Case cases[] = {
      {MergeRefusal::sourceHasSubcategories,
       u"This category has subcategories, so it can't be merged. Merge its subcategories first."_s},
      {MergeRefusal::targetInsideSource, u"A category can't be merged into one of its own subcategories."_s},
      {MergeRefusal::notDistinct, u"Choose a category to merge and a different category to merge it into."_s}};
  for (const Case& c : cases) {
    EXPECT_EQ(CategoryActions::mergeRefusalWords(MergeRefusedException(c.refusal)), c.words) << toString(c.refusal).toStdString();
  }
}

}  // namespace
}  // namespace pv
