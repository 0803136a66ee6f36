// The portfolio page's deletes and the new portfolio below the screens: an
// investment's trash with its undo, a trade with its cash entry, and the
// refusals that leave the rows as they were.
#include "investments/editing/portfolio_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "app/text/app_localizations_en.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// ACME has one trade whose cash entry is transaction 10.
class PortfolioActionsTest : public ::testing::Test {
 protected:
  PortfolioActionsTest() {
    testsupport::ensureApplication();
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Broker', 'a1', 1)"_s);
    exec(u"INSERT INTO investments (id, symbol, name, uid, updated_at) VALUES (1, 'ACME', 'Acme', 'i1', 1)"_s);
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) VALUES "
         "(10, 1, 0, 0, '-150', 't10', 1)"_s);
    exec(u"INSERT INTO investment_transactions (id, investment_id, account_id, date, type, count, price, "
         "linked_transaction_id, uid, updated_at) VALUES (5, 1, 1, 0, 0, '10', '15', 10, 'x5', 1)"_s);
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QString cells(const QString& sql) { return testsupport::queryCells(*db, sql); }
  [[nodiscard]] PortfolioActions actions() const {
    return PortfolioActions(*db, std::make_shared<AppLocalizationsEn>());
  }
  QString liveInvestments() { return cells(u"SELECT count(*) FROM investments WHERE deleted_at IS NULL"_s); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("portfolio.pvdb");
};

TEST_F(PortfolioActionsTest, AnInvestmentGoesToTheTrashWithAnUndoByItsSymbolUnlessTheWriteIsRefused) {
  exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON investments BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  const PortfolioActionResult refused = actions().remove(1, u"ACME"_s).result();
  ASSERT_TRUE(std::holds_alternative<PortfolioActionRefused>(refused));
  EXPECT_EQ(std::get<PortfolioActionRefused>(refused).words, u"Something went wrong. Please try again."_s);
  EXPECT_EQ(liveInvestments(), u"1"_s);

  exec(u"DROP TRIGGER refuse"_s);
  const PortfolioActionResult removed = actions().remove(1, u"ACME"_s).result();
  ASSERT_TRUE(std::holds_alternative<PortfolioActionDone>(removed));
  const std::optional<PortfolioUndo>& undo = std::get<PortfolioActionDone>(removed).undo;
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->label, u"ACME moved to trash"_s);
  EXPECT_EQ(liveInvestments(), u"0"_s);
  undo->undo(*db).waitForFinished();
  EXPECT_EQ(liveInvestments(), u"1"_s);
}

TEST_F(PortfolioActionsTest, ATradeGoesWithItsCashEntryAndOneNotThereIsRefusedInThePagesWords) {
  const PortfolioActionResult missing = actions().removeTrade(99).result();
  ASSERT_TRUE(std::holds_alternative<PortfolioActionRefused>(missing));
  const auto& refused = std::get<PortfolioActionRefused>(missing);
  EXPECT_EQ(refused.words, u"Couldn't delete this transaction. Nothing was changed."_s);
  EXPECT_FALSE(refused.faultType.isEmpty());

  const PortfolioActionResult removed = actions().removeTrade(5).result();
  ASSERT_TRUE(std::holds_alternative<PortfolioActionDone>(removed));
  EXPECT_FALSE(std::get<PortfolioActionDone>(removed).undo.has_value());
  EXPECT_EQ(cells(u"SELECT (SELECT deleted_at IS NOT NULL FROM investment_transactions WHERE id = 5) || '|' || "
                  "(SELECT deleted_at IS NOT NULL FROM transactions WHERE id = 10)"_s),
            u"1|1"_s);
}

TEST_F(PortfolioActionsTest, ANewPortfolioTakesTheTrimmedNameAndABlankOneWritesNothing) {
  EXPECT_FALSE(actions().addPortfolio(u"   "_s).result().has_value());
  const std::optional<qint64> added = actions().addPortfolio(u"  Savings "_s).result();
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(cells(u"SELECT group_concat(name, '|') FROM portfolios"_s), u"Main|Savings"_s);
  EXPECT_EQ(cells(u"SELECT name FROM portfolios WHERE id = %1"_s.arg(*added)), u"Savings"_s);
}

}  // namespace
}  // namespace pv
