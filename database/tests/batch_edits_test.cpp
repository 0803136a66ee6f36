// Batch edits of payees, categories, tags and states, batch delete and the
// acceptance of imported rows.
#include "database/access/transactions/batch_edits.h"

#include <gtest/gtest.h>

#include "register_rows.h"

namespace pv {
namespace {

using IdList = std::vector<qint64>;

class BatchEdits : public testing::RegisterRows {
 protected:
  QString refs(qint64 id) {
    return *text(QStringLiteral("SELECT ifnull(payee_id, '-') || '|' || ifnull(category_id, '-') || '|' || amount "
                                "FROM transactions WHERE id = ?"),
                 {id});
  }
  QString tagsOf(qint64 id) {
    return text(QStringLiteral("SELECT group_concat(tag_id) FROM (SELECT tag_id FROM transaction_tags WHERE "
                               "transaction_id = ? ORDER BY tag_id)"),
                {id})
        .value_or(QString());
  }
};

TEST_F(BatchEdits, CategoryChangeLeavesSplitTransactionsAndIsUndone) {
  const BatchOutcome outcome = changeCategories(*db, {kPlain, kSplit, kFeed}, QStringLiteral(" Rent "), 1).result();
  EXPECT_EQ(outcome.changed, (IdList{kPlain, kFeed}));
  EXPECT_EQ(outcome.left, (std::vector<std::pair<qint64, BatchLeft>>{{kSplit, BatchLeft::splitTransaction}}));
  const std::optional<qint64> rent = integer(QStringLiteral("SELECT id FROM categories WHERE name = 'Rent'"));
  ASSERT_TRUE(rent.has_value());
  EXPECT_EQ(refs(kPlain), QStringLiteral("1|%1|5").arg(*rent)) << "only the category changes";
  EXPECT_EQ(outcome.undo().result(), 0);
  EXPECT_EQ(refs(kPlain), QStringLiteral("1|1|5"));
  EXPECT_EQ(refs(kFeed), QStringLiteral("-|-|7"));
}

TEST_F(BatchEdits, BlankPayeeClearsAndANameIsOnlyCreatedForARowThatTakesIt) {
  const BatchOutcome cleared = changePayees(*db, {kPlain, kFeed}, QStringLiteral("  "), 1).result();
  EXPECT_EQ(cleared.changed, IdList{kPlain});
  EXPECT_EQ(cleared.unchanged, IdList{kFeed}) << "a row without payee already is as asked";
  EXPECT_EQ(refs(kPlain), QStringLiteral("-|1|5"));

  const BatchOutcome none = changePayees(*db, {kTransfer, kDeleted}, QStringLiteral("Newcomer"), 1).result();
  EXPECT_TRUE(none.changed.empty());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM payees WHERE name = 'Newcomer'")), 0);
}

TEST_F(BatchEdits, ToggleAddsWhereMissingThenRemovesEverywhere) {
  const BatchOutcome added = toggleTransactionTag(*db, {kPlain, kFeed}, 1, true).result();
  EXPECT_EQ(added.changed, IdList{kFeed});
  EXPECT_EQ(added.unchanged, IdList{kPlain});
  EXPECT_EQ(tagsOf(kFeed), QStringLiteral("1"));

  const BatchOutcome removed = toggleTransactionTag(*db, {kPlain, kFeed}, 1, true).result();
  EXPECT_EQ(removed.changed, (IdList{kPlain, kFeed}));
  EXPECT_EQ(tagsOf(kPlain), QStringLiteral("2"));
  EXPECT_EQ(tagsOf(kFeed), QString());

  exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (14, 3)");
  EXPECT_EQ(removed.undo().result(), 1) << "the row whose tags changed since stays";
  EXPECT_EQ(tagsOf(kPlain), QStringLiteral("1,2"));

  const BatchOutcome rewritten = toggleTransactionTag(*db, {kPlain, kCashEntry}, 1, false).result();
  EXPECT_EQ(rewritten.changed, (IdList{kPlain, kCashEntry})) << "without the skip flag every row is written";
}

TEST_F(BatchEdits, ClearTagsSkipsUntaggedRowsAndIsUndone) {
  const BatchOutcome outcome = clearTransactionTags(*db, {kPlain, kFeed, -kSplitLineToBank}, true).result();
  EXPECT_EQ(outcome.changed, IdList{kPlain});
  EXPECT_EQ(outcome.unchanged, IdList{kFeed});
  EXPECT_EQ(outcome.left.size(), 1U);
  EXPECT_EQ(tagsOf(kPlain), QString());
  EXPECT_EQ(outcome.undo().result(), 0);
  EXPECT_EQ(tagsOf(kPlain), QStringLiteral("1,2"));
}

TEST_F(BatchEdits, StatesGoToTheSidesTheRegisterShows) {
  struct Case {
    const char* what;
    qint64 registerAccount;
    StateBatchOptions options;
    TransactionState state;
    QString sides;
    bool changed;
  };
  const std::vector<Case> cases{
      {"destination side only", 2, {}, TransactionState::cleared, QStringLiteral("1|2|2|1"), true},
      {"both sides", 2, {.bothSides = true}, TransactionState::cleared, QStringLiteral("1|2|1|1"), true},
      {"own side only", 1, {}, TransactionState::cleared, QStringLiteral("1|2|1|2"), true},
      {"already so", 1, {}, TransactionState::reconciled, QStringLiteral("1|2|2|2"), false},
      {"already so, rewritten", 1, {.skipUnchanged = false}, TransactionState::reconciled, QStringLiteral("1|2|2|2"),
       true},
      {"not currently imported", 1, {.onlyIfCurrently = TransactionState::imported}, TransactionState::cleared,
       QStringLiteral("1|2|2|2"), false},
  };
  for (const Case& c : cases) {
    exec("UPDATE transactions SET state = 2, transfer_state = 2 WHERE id = 11");
    const BatchOutcome outcome = setTransactionStates(*db, {kTransfer}, c.state, c.registerAccount, c.options).result();
    EXPECT_EQ(sides(kTransfer), c.sides) << c.what;
    EXPECT_EQ(outcome.changed.size(), c.changed ? 1U : 0U) << c.what;
    EXPECT_EQ(outcome.unchanged.size(), c.changed ? 0U : 1U) << c.what;
  }
}

TEST_F(BatchEdits, StateUndoPutsBackRowsTheUserLeftAlone) {
  const BatchOutcome outcome = setTransactionStates(*db, {kPlain, kFeed}, TransactionState::uncleared, 1).result();
  EXPECT_EQ(outcome.changed, (IdList{kPlain, kFeed}));
  exec("UPDATE transactions SET state = 1 WHERE id = 14");
  EXPECT_EQ(outcome.undo().result(), 1);
  EXPECT_EQ(sides(kPlain), QStringLiteral("1|-|2|-"));
  EXPECT_EQ(sides(kFeed), QStringLiteral("1|-|1|-"));
}

TEST_F(BatchEdits, CountsBeforeAWarning) {
  EXPECT_EQ(countMarkedForState(*db, {kPlain, kTransfer}, TransactionState::reconciled, false, 1).result(), 0);
  EXPECT_EQ(countMarkedForState(*db, {kPlain, kTransfer, kFeed}, TransactionState::cleared, false, 1).result(), 2);
  exec("UPDATE transactions SET state = 1 WHERE id IN (13, 15)");
  EXPECT_EQ(countMarkedForDelete(*db, {kPlain, kTransfer, kCashEntry, kDeleted, -kSplitLineToBank, kFeed}).result(),
            2)
      << "no cash entry, soft-deleted row or split line";
}

TEST_F(BatchEdits, DeleteTrashesAllButTheCashEntryAndIsUndone) {
  const BatchOutcome outcome = deleteTransactions(*db, {kPlain, kCashEntry, kPlain}).result();
  EXPECT_EQ(outcome.changed, IdList{kPlain});
  EXPECT_EQ(outcome.left, (std::vector<std::pair<qint64, BatchLeft>>{{kCashEntry, BatchLeft::tradeCashEntry}}));
  EXPECT_TRUE(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = 10")).has_value());
  EXPECT_EQ(outcome.undo().result(), 0);
  EXPECT_FALSE(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = 10")).has_value());
}

TEST_F(BatchEdits, AcceptingClearsTheImportedSidesInTheAccount) {
  row(17, 2, 3, "4", 0, "transfer_account_id = 1, transfer_amount = '4', transfer_state = 3");
  row(18, 1, 3, "4", 2, "transfer_account_id = 2, transfer_amount = '4', transfer_state = 3");
  const BatchOutcome outcome = acceptImportedTransactions(*db, 1).result();
  EXPECT_EQ(outcome.changed, (IdList{kFeed, 17}));
  EXPECT_EQ(sides(kFeed), QStringLiteral("1|-|1|-"));
  EXPECT_EQ(sides(17), QStringLiteral("2|1|0|1"));
  EXPECT_EQ(sides(18), QStringLiteral("1|2|2|3")) << "its imported side lies in the other account";
}

}  // namespace
}  // namespace pv
