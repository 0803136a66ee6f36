// The payees page's rules below the screen: the default category made from
// a typed name, a delete and a merge with their undo in the page's words,
// and the merge refusal's words.
#include "ledger/payees/payee_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "database/access/lists/merges.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Bakery, Cafe and Grocer each name a transaction; Florist none.
class PayeeActionsTest : public testsupport::LedgerDocumentTest {
 protected:
  PayeeActionsTest() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, portfolio_id, uid, updated_at) VALUES (1, 'Cash', 1, 'a1', 1)"_s);
    exec(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '0', 'c1', 1)"_s);
    exec(u"INSERT INTO payees (id, name, is_active, default_category_id, uid, updated_at) VALUES "
         "(1, 'Bakery', 1, NULL, 'y1', 1), (2, 'Cafe', 1, 1, 'y2', 1), (3, 'Florist', 1, NULL, 'y3', 1), "
         "(4, 'Grocer', 1, NULL, 'y4', 1)"_s);
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at) VALUES "
         "(1, 1, 0, 0, '1', 1, 't1', 1), (2, 1, 0, 0, '1', 2, 't2', 1), (3, 1, 0, 0, '1', 4, 't3', 1)"_s);
  }
  [[nodiscard]] PayeeActions actions() const { return PayeeActions(*db, std::make_shared<AppLocalizationsEn>()); }
  QString live() { return cells(u"SELECT group_concat(name, '|') FROM payees WHERE deleted_at IS NULL"_s); }
  QString payeesOfTransactions() { return cells(u"SELECT group_concat(payee_id) FROM transactions"_s); }
};

TEST_F(PayeeActionsTest, TheDefaultCategoryIsMadeFromANewNameTakenByAKnownOneAndClearedByNone) {
  struct Case {
    qint64 payee;
    QString typed;
    QString category;  // the default's name afterwards
  };
  const Case cases[] = {{1, u"  Gifts "_s, u"Gifts"_s}, {3, u"Food"_s, u"Food"_s}, {2, QString(), u"-"_s}};
  for (const Case& c : cases) {
    ASSERT_TRUE(std::holds_alternative<ListDone>(actions().setDefaultCategory(c.payee, c.typed).result()));
    EXPECT_EQ(cells(u"SELECT ifnull((SELECT c.name FROM payees p JOIN categories c ON c.id = p.default_category_id "
                    "WHERE p.id = %1), '-')"_s.arg(c.payee)),
              c.category)
        << c.typed.toStdString();
  }
  EXPECT_EQ(cells(u"SELECT group_concat(name, '|') FROM categories"_s), u"Food|Gifts"_s);
}

TEST_F(PayeeActionsTest, TheDetailsAreSavedTrimmedAndARefusedWriteLeavesTheRowInTheFaultsWords) {
  const auto details = [this] {
    return cells(u"SELECT quote(city) || '|' || quote(email) || '|' || quote(comment) FROM payees WHERE id = 1"_s);
  };
  exec(u"CREATE TRIGGER refuse_details BEFORE UPDATE ON payees BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  const ListResult refused = actions().setDetails(1, PayeeDetails{.city = u"York"_s}).result();
  ASSERT_TRUE(std::holds_alternative<ListRefused>(refused));
  EXPECT_EQ(std::get<ListRefused>(refused).words, u"Something went wrong. Please try again."_s);
  EXPECT_EQ(details(), u"NULL|NULL|''"_s);

  exec(u"DROP TRIGGER refuse_details"_s);
  const ListResult saved =
      actions().setDetails(1, PayeeDetails{.city = u"  York "_s, .email = u"   "_s, .notes = u" late "_s}).result();
  EXPECT_TRUE(std::holds_alternative<ListDone>(saved));
  EXPECT_EQ(details(), u"'York'|NULL|'late'"_s);
}

TEST_F(PayeeActionsTest, ADeleteOffersItsUndoByTheName) {
  const ListResult removed = actions().remove(2, u"Cafe"_s).result();
  ASSERT_TRUE(std::holds_alternative<ListDone>(removed));
  const std::optional<ListUndo>& undo = std::get<ListDone>(removed).undo;
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->label, u"Cafe moved to trash"_s);
  EXPECT_EQ(live(), u"Bakery|Florist|Grocer"_s);
  undo->undo(*db).waitForFinished();
  EXPECT_EQ(live(), u"Bakery|Cafe|Florist|Grocer"_s);
}

TEST_F(PayeeActionsTest, AMergeOfTheSelectionCountsItAndOfOnePayeeNamesItAndEachIsUndone) {
  struct Case {
    PayeeMerge merge;
    QString label;
    QString live;
    QString payees;  // of the transactions, merged
  };
  const Case cases[] = {
      {PayeeMerge{.sourceIds = {1, 2, 3}, .targetId = 4, .targetName = u"Grocer"_s},
       u"Merged 3 payees into Grocer. 2 replacements were made."_s, u"Grocer"_s, u"4,4,4"_s},
      {PayeeMerge{.sourceIds = {3}, .sourceName = u"Florist"_s, .targetId = 1, .targetName = u"Bakery"_s},
       u"Merged Florist into Bakery. No replacements were made."_s, u"Bakery|Cafe|Grocer"_s, u"1,2,4"_s},
  };
  for (const Case& c : cases) {
    const ListUndo undo = actions().merge(c.merge).result();
    EXPECT_EQ(undo.label, c.label);
    EXPECT_EQ(live(), c.live);
    EXPECT_EQ(payeesOfTransactions(), c.payees);
    undo.undo(*db).waitForFinished();
    EXPECT_EQ(live(), u"Bakery|Cafe|Florist|Grocer"_s);
    EXPECT_EQ(payeesOfTransactions(), u"1,2,4"_s);
  }
}

TEST_F(PayeeActionsTest, AMergeIntoOneOfItsSourcesIsRefusedInThePagesWords) {
  QFuture<ListUndo> refused = actions().merge(PayeeMerge{.sourceIds = {1, 2}, .targetId = 2, .targetName = u"Cafe"_s});
  try {
    refused.waitForFinished();
    ADD_FAILURE() << "merged";
  } catch (const MergeRefusedException& refusal) {
    EXPECT_EQ(PayeeActions::mergeRefusalWords(refusal),
              u"Choose a payee to merge and a different payee to merge it into."_s);
  }
  EXPECT_EQ(live(), u"Bakery|Cafe|Florist|Grocer"_s);
}

}  // namespace
}  // namespace pv
