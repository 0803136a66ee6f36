// What the list pages' actions share, below the screens: the clean-up of
// unused banks, categories and payees (what each counts as used, the words
// of its question, notice and undo, and an undo that restores exactly what
// it deleted) and a failed write, refused in its fault's words with nothing
// written.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "ledger/banks/bank_actions.h"
#include "ledger/categories/category_actions.h"
#include "ledger/lists/tag_actions.h"
#include "ledger/payees/payee_actions.h"
#include "database/engine/connection.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<const AppLocalizations> english() { return std::make_shared<AppLocalizationsEn>(); }

class ListActionsTest : public testsupport::LedgerDocumentTest {
 protected:
  ListActionsTest() { seed(); }
  // Statements, several at once.
  void script(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // Two portfolios, a live account and a deleted one.
  void seed() {
    script(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
           "(2, 'Side', 'p2', 1); INSERT INTO accounts (id, name, portfolio_id, uid, updated_at, deleted_at) "
           "VALUES (1, 'Daily', 1, 'a1', 1, NULL), (2, 'Old', 1, 'a2', 1, 9)"_s);
  }
};

template <class T>
const T& holding(const ListResult& result) {
  EXPECT_TRUE(std::holds_alternative<T>(result)) << "holds alternative " << result.index();
  static const T none{};
  return std::holds_alternative<T>(result) ? std::get<T>(result) : none;
}

TEST_F(ListActionsTest, DeleteUnusedAsksThenDeletesWithAnUndoOfExactlyThoseAndTellsWhenNoneIsLeft) {
  struct Case {
    const char* file;
    QString table;
    // 1 and 5 used, 2 used in the list's own way or left alone, 3 and 4
    // unused; freeing 5 takes transaction 2 or account 3 away.
    QString rows;
    std::function<QFuture<ListResult>(AppDatabase&, bool)> deleteUnused;
    QString question, deleted, none;
  };
  const Case cases[] = {
      {"banks.pvdb", u"banks"_s,
       u"INSERT INTO banks (id, name, uid, updated_at) VALUES (1, 'Used', 'b1', 1), (2, 'By a deleted account', "
       "'b2', 1), (3, 'Spare', 'b3', 1), (4, 'Spare too', 'b4', 1), (5, 'Later', 'b5', 1); "
       "UPDATE accounts SET bank_id = id; INSERT INTO accounts (id, name, portfolio_id, bank_id, uid, updated_at) "
       "VALUES (3, 'Keeps five', 1, 5, 'a3', 1)"_s,
       [](AppDatabase& document, bool yes) { return BankActions(document, english()).deleteUnused(yes); },
       u"Delete the 2 banks that no account uses?"_s, u"Deleted 2 unused banks."_s, u"No unused banks."_s},
      {"categories.pvdb", u"categories"_s,  // of every portfolio
       u"INSERT INTO categories (id, name, budget_limit, portfolio_id, uid, updated_at) VALUES "
       "(1, 'Used', '0', NULL, 'c1', 1), (2, 'Budgeted', '-5', NULL, 'c2', 1), (3, 'Spare', '0', 2, 'c3', 1), "
       "(4, 'Spare too', '0', NULL, 'c4', 1), (5, 'Later', '0', NULL, 'c5', 1); "
       "INSERT INTO transactions (id, account_id, date, type, amount, category_id, uid, updated_at) VALUES "
       "(1, 1, 0, 0, '1', 1, 't1', 1), (2, 1, 0, 0, '1', 5, 't2', 1)"_s,
       [](AppDatabase& document, bool yes) { return CategoryActions(document, english()).deleteUnused(yes); },
       u"Delete the 2 categories that no transaction or bill uses? They go to the trash."_s,
       u"2 unused categories moved to trash."_s, u"No unused categories."_s},
      {"payees.pvdb", u"payees"_s,  // the active ones
       u"INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (1, 'Used', 1, 'y1', 1), "
       "(2, 'Inactive', 0, 'y2', 1), (3, 'Spare', 1, 'y3', 1), (4, 'Spare too', 1, 'y4', 1), "
       "(5, 'Later', 1, 'y5', 1); INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, "
       "updated_at) VALUES (1, 1, 0, 0, '1', 1, 't1', 1), (2, 1, 0, 0, '1', 5, 't2', 1)"_s,
       [](AppDatabase& document, bool yes) { return PayeeActions(document, english()).deleteUnused(yes); },
       u"Delete the 2 payees that no transaction or bill uses? They go to the trash."_s,
       u"2 unused payees moved to trash."_s, u"No unused payees."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    db = documents.open(c.file);
    seed();
    script(c.rows);
    const QString live = u"SELECT group_concat(id) FROM %1 WHERE deleted_at IS NULL"_s.arg(c.table);
    EXPECT_EQ(holding<ListQuestion>(c.deleteUnused(*db, false).result()).words, c.question);
    EXPECT_EQ(cells(live), u"1,2,3,4,5"_s) << "asking writes nothing";

    const ListDone done = holding<ListDone>(c.deleteUnused(*db, true).result());
    ASSERT_TRUE(done.undo.has_value());
    EXPECT_EQ(done.undo->label, c.deleted);
    EXPECT_EQ(done.notice, std::nullopt);
    EXPECT_EQ(cells(live), u"1,2,5"_s);
    EXPECT_EQ(holding<ListDone>(c.deleteUnused(*db, true).result()).undo.has_value(), false) << "none left";

    // 5 unused since goes by a later clean-up; the first undo restores its own two.
    script(u"DELETE FROM transactions WHERE id = 2; DELETE FROM accounts WHERE id = 3"_s);
    ASSERT_TRUE(holding<ListDone>(c.deleteUnused(*db, true).result()).undo.has_value());
    done.undo->undo(*db).waitForFinished();
    EXPECT_EQ(cells(live), u"1,2,3,4"_s);

    script(u"UPDATE %1 SET deleted_at = 1 WHERE id IN (3, 4)"_s.arg(c.table));
    EXPECT_EQ(holding<ListDone>(c.deleteUnused(*db, false).result()).notice, c.none);
  }
}

TEST_F(ListActionsTest, AFailedWriteIsRefusedInTheWordsOfItsFaultAndWritesNothing) {
  script(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '0', 'c1', 1); "
       "INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (1, 'Cafe', 1, 'y1', 1); "
       "INSERT INTO tags (id, name, color, uid) VALUES (1, 'Work', 0, 'g1'); "
       "CREATE TRIGGER no_codes BEFORE UPDATE OF code ON categories BEGIN SELECT RAISE(ABORT, 'locked'); END; "
       "CREATE TRIGGER no_defaults BEFORE UPDATE OF default_category_id ON payees "
       "BEGIN SELECT RAISE(ABORT, 'locked'); END; "
       "CREATE TRIGGER no_tag_removal BEFORE DELETE ON tags BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
  const QString state = u"SELECT (SELECT group_concat(name || '|' || budget_limit) FROM categories), "
                        "(SELECT group_concat(default_category_id IS NULL) FROM payees), (SELECT count(*) FROM tags)"_s;
  const QString before = cells(state);
  struct Case {
    const char* action;
    std::function<QFuture<ListResult>()> run;
  };
  const Case cases[] = {
      // The rename and the budget go back with the code that failed.
      {"category edit",
       [&] {
         return CategoryActions(*db, english())
             .edit(1, CategoryEdits{.name = u"Meals"_s, .budget = std::pair(Decimal(-10), BudgetPeriod::oneMonth),
                                    .code = u"M1"_s});
       }},
      // The category made for it goes back with the default that failed.
      {"payee default category", [&] { return PayeeActions(*db, english()).setDefaultCategory(1, u"Gifts"_s); }},
      {"tag delete", [&] { return TagActions(*db).remove(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(holding<ListRefused>(c.run().result()).words, u"Something went wrong. Please try again."_s);
  }
  EXPECT_EQ(cells(state), before);
}

}  // namespace
}  // namespace pv
