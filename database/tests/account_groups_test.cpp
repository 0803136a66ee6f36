#include <gtest/gtest.h>

#include "core/tests/test_application.h"
#include "database/access/accounts/account_groups.h"
#include "database/tables/account_groups_table.h"
#include "qt_printing.h"
#include "stamped_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::Recording;

// Groups 1 Cards (sort 0), 2 Savings (sort 1) and 3 Old (soft-deleted);
// Cash is in Cards, and so are the live account 2 and the deleted account 3.
class AccountGroups : public testing::StampedDocument {
 protected:
  AccountGroups() {
    exec("INSERT INTO account_groups (id, name, sort_order, uid, updated_at, deleted_at) VALUES "
         "(1, 'Cards', 0, 'g1', 1, NULL), (2, 'Savings', 1, 'g2', 1, NULL), (3, 'Old', 2, 'g3', 1, 5)");
    exec("UPDATE accounts SET group_id = 1");
    exec("INSERT INTO accounts (id, name, group_id, uid, updated_at, deleted_at) VALUES "
         "(2, 'Visa', 1, 'a2', 1, NULL), (3, 'Gone', 1, 'a3', 1, 7), (4, 'Bank', 2, 'a4', 1, NULL)");
  }

  QString groups() {
    return text("SELECT group_concat(id || ':' || name || ':' || sort_order || '@' || updated_at || '/' || "
                "ifnull(deleted_at, '-'), ' ') FROM (SELECT * FROM account_groups ORDER BY id)")
        .value_or(QString());
  }

  QString accountGroups() {
    return text("SELECT group_concat(id || ':' || ifnull(group_id, '-') || '@' || updated_at, ' ') "
                "FROM (SELECT * FROM accounts ORDER BY id)")
        .value_or(QString());
  }
};

TEST_F(AccountGroups, GroupsAreAddedAndRenamedAsPassed) {
  const qint64 added = addAccountGroup(*db, QStringLiteral("Cards")).result();
  EXPECT_EQ(text("SELECT name || '|' || portfolio_id || '|' || sort_order || '|' || length(uid) || '|' || updated_at "
                 "FROM account_groups WHERE id = ?",
                 {added}),
            QStringLiteral("Cards|1|0|32|1000"))
      << "a second group of one name is not refused";

  for (const char* name : {"", "Savings", "  Spaced "}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(renameAccountGroup(*db, 1, QString::fromUtf8(name)).result());
    EXPECT_EQ(text("SELECT name FROM account_groups WHERE id = 1"), QString::fromUtf8(name));
  }
  EXPECT_FALSE(renameAccountGroup(*db, 99, QStringLiteral("X")).result()) << "no such group";
  EXPECT_EQ(integer("SELECT count(*) FROM account_groups"), 4);
}

TEST_F(AccountGroups, DeletingAGroupLeavesEveryAccountOfItWithoutAGroup) {
  EXPECT_TRUE(deleteAccountGroup(*db, 1).result());
  EXPECT_EQ(accountGroups(), QStringLiteral("1:-@1000 2:-@1000 3:-@1000 4:2@1"))
      << "the soft-deleted account is detached as well";
  EXPECT_EQ(groups(), QStringLiteral("1:Cards:0@1/1000 2:Savings:1@1/- 3:Old:2@1/5"))
      << "deleted_at is the stamp, updated_at stays";
  EXPECT_FALSE(deleteAccountGroup(*db, 99).result());
}

TEST_F(AccountGroups, AFailedGroupDeletionLeavesTheAccountsInTheGroup) {
  // The deletion ran as two transactions: when the group's write failed, the
  // accounts stayed detached from a group that was still live.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON account_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(deleteAccountGroup(*db, 1).waitForFinished(), std::exception);
  EXPECT_EQ(accountGroups(), QStringLiteral("1:1@1 2:1@1 3:1@1 4:2@1"));
  EXPECT_EQ(groups(), QStringLiteral("1:Cards:0@1/- 2:Savings:1@1/- 3:Old:2@1/5"));
}

TEST_F(AccountGroups, ReorderingWritesOnlyTheGroupsThatMoved) {
  reorderGroups(*db, {}).waitForFinished();
  reorderGroups(*db, {1, 2, 3}).waitForFinished();
  EXPECT_EQ(groups(), QStringLiteral("1:Cards:0@1/- 2:Savings:1@1/- 3:Old:2@1/5")) << "in order: nothing written";

  reorderGroups(*db, {2, 42, 1}).waitForFinished();
  EXPECT_EQ(groups(), QStringLiteral("1:Cards:2@1000/- 2:Savings:0@1000/- 3:Old:2@1/5"))
      << "42 names no group and is passed over";
}

TEST_F(AccountGroups, TheDefaultGroupIsTheOldestLiveOneOrANewBankAccountsGroup) {
  exec("UPDATE account_groups SET sort_order = 9 WHERE id = 1");
  EXPECT_EQ(ensureDefaultAccountGroup(*db).result(), 1) << "the lowest id, though another sorts first";

  exec("UPDATE account_groups SET deleted_at = 5");
  const qint64 made = ensureDefaultAccountGroup(*db).result();
  EXPECT_EQ(text("SELECT name || '|' || sort_order || '|' || updated_at FROM account_groups WHERE id = ?", {made}),
            QStringLiteral("Bank accounts|0|1000"));
  EXPECT_EQ(ensureDefaultAccountGroup(*db).result(), made);
  EXPECT_EQ(integer("SELECT count(*) FROM account_groups"), 4);
}

TEST_F(AccountGroups, TheWatchListsLiveGroupsBySortOrderThenName) {
  testsupport::ensureApplication();
  exec("INSERT INTO account_groups (id, name, sort_order) VALUES (4, 'Assets', 1)");
  Recording<std::vector<AccountGroup>> seen;
  WatchSubscription subscription;
  testing::subscribeAndWait(watchAccountGroups(*db), seen, subscription);
  EXPECT_EQ(testing::idsOf(seen.values), (std::vector<std::vector<qint64>>{{1, 4, 2}}));

  reorderGroups(*db, {2, 4, 1}).waitForFinished();
  ASSERT_TRUE(testsupport::spinUntil([&] { return seen.values.size() == 2; }));
  EXPECT_EQ(testing::idsOf(seen.values).back(), (std::vector<qint64>{2, 4, 1}));
}

}  // namespace
}  // namespace pv
