// The account groups' operations below the screens: the order rules, what
// each write leaves and how a failed one answers.
#include "ledger/editing/account_groups_editor.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "ledger/tests/ledger_document_test.h"
#include "database/tables/accounts_table.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(GroupMoves, TheMovedIdGoesBeforeItsTargetOrLast) {
  const std::vector<qint64> ids{1, 2, 3, 4};
  EXPECT_EQ(idsWithMovedBefore(ids, 4, 2), (std::vector<qint64>{1, 4, 2, 3}));
  EXPECT_EQ(idsWithMovedBefore(ids, 1, std::nullopt), (std::vector<qint64>{2, 3, 4, 1}));
  EXPECT_EQ(idsWithMovedBefore(ids, 2, 99), (std::vector<qint64>{1, 3, 4, 2})) << "an unknown target: last";
  EXPECT_EQ(idsWithMovedBefore({1, 2}, 9, 1), (std::vector<qint64>{9, 1, 2})) << "a newcomer";

  const GroupMenuMoves first = groupMenuMoves(ids, 1);
  EXPECT_FALSE(first.up.has_value());
  EXPECT_EQ(first.down, std::optional<std::optional<qint64>>(3));
  const GroupMenuMoves secondLast = groupMenuMoves(ids, 3);
  EXPECT_EQ(secondLast.up, std::optional<std::optional<qint64>>(2));
  ASSERT_TRUE(secondLast.down.has_value());
  EXPECT_FALSE(secondLast.down->has_value()) << "to the end";
  EXPECT_EQ(idsWithMovedBefore(ids, 3, *secondLast.down), (std::vector<qint64>{1, 2, 4, 3}));
  EXPECT_FALSE(groupMenuMoves(ids, 4).down.has_value());
}

// Groups 10 and 11; accounts 1 and 3 in 10, 2 in 11.
class AccountGroupsEditorTest : public testsupport::LedgerDocumentTest {
 protected:
  AccountGroupsEditorTest() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
         "(10, 1, 'Daily', 0, 'g10', 1), (11, 1, 'Saved', 1, 'g11', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, portfolio_id, group_id, sort_order, updated_at) VALUES "
         "(1, 'Checking', 'a1', 1, 10, 0, 1), (2, 'Savings', 'a2', 1, 11, 1, 1), (3, 'Card', 'a3', 1, 10, 2, 1)"_s);
  }
  QString groups() {
    return cells(u"SELECT name || ':' || sort_order FROM account_groups WHERE deleted_at IS NULL ORDER BY sort_order, id"_s);
  }
  static Account account(qint64 id, std::optional<qint64> groupId) {
    Account a;
    a.id = id;
    a.groupId = groupId;
    return a;
  }
  static bool written(const QFuture<GroupEditResult>& done) { return !groupEditFailure(done).has_value(); }

  AccountGroupsEditor editor{*db};
};

TEST_F(AccountGroupsEditorTest, GroupsAreMadeLastRenamedMovedAndDeleted) {
  QFuture<GroupEditResult> made = editor.create(u"Trips"_s, std::vector<qint64>{10, 11});
  ASSERT_TRUE(written(made));
  const std::optional<qint64> trips = std::get<GroupEdited>(made.result()).groupId;
  ASSERT_TRUE(trips.has_value());
  EXPECT_EQ(groups(), u"Daily:0,Saved:1,Trips:2"_s);

  ASSERT_TRUE(written(editor.rename(*trips, u"Travel"_s)));
  ASSERT_TRUE(written(editor.moveGroup({10, 11, *trips}, *trips, 10)));
  EXPECT_EQ(groups(), u"Travel:0,Daily:1,Saved:2"_s);

  ASSERT_TRUE(written(editor.remove(10)));
  EXPECT_EQ(groups(), u"Travel:0,Saved:2"_s);
  EXPECT_EQ(cells(u"SELECT group_id FROM accounts WHERE id IN (1, 3) ORDER BY id"_s), u"-,-"_s)
      << "its accounts go to Other accounts";
}

TEST_F(AccountGroupsEditorTest, AccountsMoveByDropBeforeARowAndByChoiceToTheEnd) {
  // Savings dropped before Card in Daily.
  ASSERT_TRUE(written(editor.dropAccount(account(2, 11), 10, {1, 3}, 3)));
  EXPECT_EQ(cells(u"SELECT id FROM accounts WHERE group_id = 10 ORDER BY sort_order"_s), u"1,2,3"_s);

  const std::vector<Account> all{account(1, 10), account(2, 10), account(3, 10)};
  ASSERT_TRUE(written(editor.moveToGroup(account(1, 10), 11, all, false)));
  EXPECT_EQ(cells(u"SELECT group_id FROM accounts WHERE id = 1"_s), u"11"_s);
  ASSERT_TRUE(written(editor.moveToGroup(account(3, 10), 11, all, false)));
  EXPECT_EQ(cells(u"SELECT id FROM accounts WHERE group_id = 11 ORDER BY sort_order"_s), u"1,3"_s)
      << "last in the new group";
}

TEST_F(AccountGroupsEditorTest, AFailedWriteAnswersWithItsLineAndLeavesNothing) {
  exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON account_groups BEGIN SELECT RAISE(ABORT, 'no'); END"_s);
  const QFuture<GroupEditResult> made = editor.create(u"Trips"_s, std::vector<qint64>{10, 11});
  EXPECT_EQ(groupEditFailure(made), u"Something went wrong. Please try again."_s);
  EXPECT_EQ(groups(), u"Daily:0,Saved:1"_s) << "the new group rolled back with the failed order";
}

}  // namespace
}  // namespace pv
