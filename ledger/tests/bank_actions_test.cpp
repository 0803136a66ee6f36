// Deleting a bank below the banks page: refused in words naming the live
// accounts that use it, done for a bank only deleted accounts name, and
// any other failure left to the future.
#include "ledger/banks/bank_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "core/future_watch.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

class BankActionsTest : public testsupport::LedgerDocumentTest {
 protected:
  BankActionsTest() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO banks (id, name, uid, updated_at) VALUES (1, 'Plain', 'b1', 1), (3, 'Busy', 'b3', 1), "
         "(4, 'Lonely', 'b4', 1)"_s);
    // Busy: three live accounts; Lonely: a deleted one; Plain: one live.
    exec(u"INSERT INTO accounts (id, name, portfolio_id, bank_id, uid, updated_at, deleted_at) VALUES "
         "(1, 'zebra', 1, 3, 'a1', 1, NULL), (2, 'Apple', 1, 3, 'a2', 1, NULL), (3, 'mango', 1, 3, 'a3', 1, NULL), "
         "(4, 'Old', 1, 4, 'a4', 1, 9), (5, 'Daily', 1, 1, 'a5', 1, NULL)"_s);
  }
  QFuture<ListResult> removed(qint64 id) {
    return BankActions(*db, std::make_shared<AppLocalizationsEn>()).remove(id);
  }
  QString live() { return cells(u"SELECT group_concat(id) FROM banks WHERE deleted_at IS NULL"_s); }
};

TEST_F(BankActionsTest, ABankInUseIsRefusedNamingItsFirstAccountAndHowManyMore) {
  struct Case {
    qint64 bank;
    QString words;
  };
  const Case cases[] = {{1, u"This bank is used by Daily, so it can't be deleted."_s},
                        // By the lower-case form of the names.
                        {3, u"This bank is used by Apple and 2 more, so it can't be deleted."_s}};
  for (const Case& c : cases) {
    const ListResult result = removed(c.bank).result();
    ASSERT_TRUE(std::holds_alternative<ListRefused>(result)) << c.bank;
    EXPECT_EQ(std::get<ListRefused>(result).words, c.words);
  }
  EXPECT_EQ(live(), u"1,3,4"_s);

  const ListResult lonely = removed(4).result();
  ASSERT_TRUE(std::holds_alternative<ListDone>(lonely));
  EXPECT_FALSE(std::get<ListDone>(lonely).undo.has_value());
  EXPECT_EQ(live(), u"1,3"_s);
}

TEST_F(BankActionsTest, AnotherFailureFailsTheFutureWithNothingWritten) {
  exec(u"CREATE TRIGGER refuse_banks BEFORE UPDATE ON banks BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  QFuture<ListResult> failed = removed(4);
  EXPECT_NE(failureOf(failed), nullptr);
  EXPECT_EQ(live(), u"1,3,4"_s);
  EXPECT_EQ(cells(u"SELECT bank_id FROM accounts WHERE id = 4"_s), u"4"_s);
}

}  // namespace
}  // namespace pv
