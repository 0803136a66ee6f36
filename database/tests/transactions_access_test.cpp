#include <gtest/gtest.h>

#include "core/error.h"
#include "core/tests/test_values.h"
#include "database/access/transactions/transactions.h"
#include "database/values/transactions/split_draft.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::dec;
using testing::day;

// Portfolio 1 with accounts 1 (no currency) and 2 (" eur "), portfolio 2
// with account 3 ("EUR"); currency 9 is gone, account 4 names it.
class TransactionRows : public testing::StampedDocument {
 protected:
  TransactionRows() {
    exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
    exec("INSERT INTO currencies (id, code, name, uid, updated_at) VALUES (5, ' eur ', 'Euro', 'c5', 1), "
         "(6, 'EUR', 'Euro', 'c6', 1)");
    exec("INSERT INTO accounts (id, name, currency_id, uid, updated_at) VALUES (2, 'Bank', 5, 'a2', 1)");
    exec("INSERT INTO accounts (id, portfolio_id, name, currency_id, uid, updated_at) VALUES "
         "(3, 2, 'Far', 6, 'a3', 1), (4, 1, 'Lost', NULL, 'a4', 1)");
    exec("PRAGMA foreign_keys = OFF");
    exec("UPDATE accounts SET currency_id = 9 WHERE id = 4");
    exec("PRAGMA foreign_keys = ON");
  }

  static NewTransaction transfer(qint64 to) {
    return NewTransaction{.accountId = 1,
                          .date = day("2024-03-01"),
                          .type = TransactionType::transfer,
                          .amount = dec("-10"),
                          .number = QStringLiteral("7"),
                          .transferAccountId = to,
                          .transferAmount = dec("10")};
  }

  std::optional<QString> marks() { return text(QStringLiteral("SELECT value FROM settings WHERE key = 'children.cleared'")); }
};

TEST_F(TransactionRows, AddWritesTheRecordWithAStampAndAUid) {
  NewTransaction row = transfer(2);
  row.payeeId = std::nullopt;
  const qint64 id = pv::addTransaction(*db, row).result();
  EXPECT_EQ(updatedAtOfTransaction(id), 1000);
  EXPECT_EQ(text(QStringLiteral("SELECT uid FROM transactions WHERE id = ?"), {id}),
            QStringLiteral("%1").arg(tables.defaults.issued(), 32, 10, QLatin1Char('0')))
      << "the column's fresh uid";
  EXPECT_EQ(text(QStringLiteral("SELECT amount || '|' || transfer_amount || '|' || number || '|' || date || '|' || "
                                "type || '|' || ifnull(transfer_state, 'none') FROM transactions WHERE id = ?"),
                 {id}),
            QStringLiteral("-10|10|7|1709287200|3|none"));

  const qint64 given = pv::addTransaction(*db, row, QStringLiteral("u-given")).result();
  EXPECT_EQ(text(QStringLiteral("SELECT uid FROM transactions WHERE id = ?"), {given}), QStringLiteral("u-given"));
}

TEST_F(TransactionRows, UpdateKeepsIdentityColumnsAndClearsTheTransferSideOfOtherTypes) {
  const qint64 id = pv::addTransaction(*db, transfer(2)).result();
  exec("UPDATE transactions SET transfer_state = 1, fitid = 'f', capture_uid = 'c', plaid_transaction_id = 'p', "
       "transfer_number = 'tn', deleted_at = 5 WHERE id = ?",
       {id});
  const QString kept = QStringLiteral(
      "SELECT uid || fitid || capture_uid || plaid_transaction_id || transfer_number FROM transactions WHERE id = ?");
  const std::optional<QString> identity = text(kept, {id});

  NewTransaction changed = transfer(2);
  changed.amount = dec("-12.5");
  updateTransaction(*db, id, changed).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT transfer_state FROM transactions WHERE id = ?"), {id}), 1);
  EXPECT_EQ(text(QStringLiteral("SELECT amount FROM transactions WHERE id = ?"), {id}), QStringLiteral("-12.5"));
  EXPECT_EQ(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = ?"), {id}), 5)
      << "a soft-deleted row is updated and stays deleted";

  NewTransaction deposit = changed;
  deposit.type = TransactionType::deposit;
  deposit.transferAccountId = std::nullopt;
  deposit.transferAmount = std::nullopt;
  updateTransaction(*db, id, deposit).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM transactions WHERE id = ? AND transfer_state IS NULL AND "
                                   "transfer_account_id IS NULL AND transfer_amount IS NULL"),
                    {id}),
            1);
  EXPECT_EQ(text(kept, {id}), identity);
}

TEST_F(TransactionRows, TransfersStayWithinOnePortfolio) {
  const struct {
    const char* what;
    NewTransaction row;
    bool refused;
  } cases[] = {
      {"across portfolios", transfer(3), true},
      {"within one", transfer(2), false},
      {"no transfer account", [] { NewTransaction r = transfer(3); r.transferAccountId = std::nullopt; return r; }(),
       false},
      {"a deposit", [] { NewTransaction r = transfer(3); r.type = TransactionType::deposit; return r; }(), false},
  };
  const qint64 existing = pv::addTransaction(*db, transfer(2)).result();
  db->transaction<void>([&](TransactionContext& tx) {
      assertTransferWithinPortfolio(*db, tx, transfer(99));  // an unknown account passes the rule
    }).waitForFinished();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.refused) {
      EXPECT_NO_THROW(pv::addTransaction(*db, c.row).waitForFinished());
      continue;
    }
    const std::optional<qint64> before = integer(QStringLiteral("SELECT count(*) FROM transactions"));
    for (bool update : {false, true}) {
      try {
        if (update) {
          updateTransaction(*db, existing, c.row).waitForFinished();
        } else {
          pv::addTransaction(*db, c.row).waitForFinished();
        }
        ADD_FAILURE() << "not refused";
      } catch (const StateError& e) {
        EXPECT_STREQ(e.what(),
                     "A transfer must stay within one portfolio (source and destination are in different portfolios).");
      }
    }
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM transactions")), before);
    EXPECT_EQ(integer(QStringLiteral("SELECT transfer_account_id FROM transactions WHERE id = ?"), {existing}), 2);
  }
}

TEST_F(TransactionRows, ReplacingChildrenMarksOnlyWhatAnEditEmptied) {
  exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'a', 't1', 1), (2, 'b', 't2', 1)");
  addTransaction(10, QStringLiteral("tx10"), 1);
  addTransaction(11, QStringLiteral("tx11"), 1);
  const std::vector<SplitDraft> lines{
      {.categoryId = std::nullopt, .transferAccountId = 2, .amount = dec("-4"), .comment = QStringLiteral("x")},
      {.amount = dec("-6")}};
  replaceSplits(*db, 10, lines).waitForFinished();
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(amount || ':' || ifnull(transfer_account_id, '-') || ':' || "
                                "comment, ',') FROM (SELECT * FROM transaction_splits ORDER BY id)")),
            QStringLiteral("-4:2:x,-6:-:"));
  replaceTransactionTags(*db, 10, {2, 1, 2}).waitForFinished();
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(tag_id) FROM (SELECT tag_id FROM transaction_tags ORDER BY id)")),
            QStringLiteral("2,1"));
  replaceTransactionTags(*db, 10, {1}).waitForFinished();
  EXPECT_EQ(marks(), std::nullopt) << "removing some links marks nothing";

  clock.advance(std::chrono::seconds(5));
  replaceSplits(*db, 11, {}).waitForFinished();  // had none
  EXPECT_EQ(updatedAtOfTransaction(11), 1005);
  EXPECT_EQ(marks(), std::nullopt);

  replaceSplits(*db, 10, {}).waitForFinished();
  replaceTransactionTags(*db, 10, {}).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM transaction_splits")), 0);
  EXPECT_EQ(updatedAtOfTransaction(10), 1006) << "re-stamped after each replacement";
  EXPECT_EQ(marks(), QStringLiteral(R"({"tx10":["s","t"]})"));
}

TEST_F(TransactionRows, ChildrenMarksReadLenientlyAndClearTidily) {
  const struct {
    const char* stored;
    ChildrenClearedMarks marks;
  } reads[] = {
      {R"(["tx1"])", {}},
      {"not json", {}},
      {R"({"b":["t",1],"a":"s","c":[]})",
       {{QStringLiteral("b"), {QStringLiteral("1"), QStringLiteral("t")}}, {QStringLiteral("c"), {}}}},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.stored);
    db->setSetting(QStringLiteral("children.cleared"), QString::fromUtf8(r.stored)).waitForFinished();
    EXPECT_EQ(childrenClearedMarks(*db).result(), r.marks);
  }

  // A malformed value is replaced by the next mark; new keys go last.
  db->setSetting(QStringLiteral("children.cleared"), QStringLiteral(R"({"zz":["t"]})")).waitForFinished();
  addTransaction(10, QStringLiteral("aa"), 1);
  db->transaction<void>([&](TransactionContext& tx) {
      markChildrenCleared(*db, tx, 10, QStringLiteral("t"));
      markChildrenCleared(*db, tx, 10, QStringLiteral("s"));
      markChildrenCleared(*db, tx, 99, QStringLiteral("s"));  // no such row
    }).waitForFinished();
  EXPECT_EQ(marks(), QStringLiteral(R"({"zz":["t"],"aa":["s","t"]})"));

  (void)takeTold();
  clearChildrenMarks(*db, {QStringLiteral("nobody")}).waitForFinished();
  EXPECT_TRUE(takeTold().empty()) << "nothing removed, nothing written";
  clearChildrenMarks(*db, {QStringLiteral("zz")}).waitForFinished();
  EXPECT_EQ(marks(), QStringLiteral(R"({"aa":["s","t"]})"));
  clearChildrenMarks(*db, {QStringLiteral("aa")}).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM settings WHERE key = 'children.cleared'")), 0);
}

TEST_F(TransactionRows, StatesDeletionAndRestore) {
  addTransaction(10, QStringLiteral("tx10"), 1);
  setTransactionState(*db, 10, TransactionState::reconciled).waitForFinished();
  setTransactionState(*db, 10, TransactionState::cleared, {.source = false, .transfer = true}).waitForFinished();
  EXPECT_EQ(text(QStringLiteral("SELECT state || '/' || transfer_state FROM transactions WHERE id = 10")),
            QStringLiteral("2/1"));

  exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'X', 'i1', 1)");
  exec("INSERT INTO investment_transactions (id, investment_id, account_id, date, type, linked_transaction_id, uid, "
       "updated_at) VALUES (1, 1, 1, 0, 0, 10, 'it1', 1)");
  EXPECT_TRUE(isCashEntryOfATrade(*db, 10).result());
  try {
    deleteTransaction(*db, 10).waitForFinished();
    ADD_FAILURE() << "the cash entry of a live trade was deleted";
  } catch (const TradeCashEntryDeleteRefused& e) {
    EXPECT_STREQ(e.what(), "TradeCashEntryDeleteRefused(10)");
    EXPECT_EQ(e.transactionId(), 10);
  }
  EXPECT_EQ(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = 10")), std::nullopt);

  exec("UPDATE investment_transactions SET deleted_at = 2");
  const std::optional<qint64> updated = updatedAtOfTransaction(10);
  clock.advance(std::chrono::seconds(3));
  deleteTransaction(*db, 10).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = 10")), 1003);
  EXPECT_EQ(updatedAtOfTransaction(10), updated);
  clock.advance(std::chrono::seconds(3));
  restoreTransaction(*db, 10).waitForFinished();
  EXPECT_EQ(integer(QStringLiteral("SELECT deleted_at FROM transactions WHERE id = 10")), std::nullopt);
  EXPECT_EQ(updatedAtOfTransaction(10), 1006);
}

TEST_F(TransactionRows, AccountsShareACurrencyCode) {
  exec("INSERT INTO accounts (id, name, uid, updated_at, deleted_at) VALUES (5, 'Gone', 'a5', 1, 9)");
  const struct {
    qint64 first;
    qint64 second;
    bool shared;
  } cases[] = {
      {1, 5, true},   // no currency on both: USD, soft-deleted counts
      {2, 3, true},   // " eur " and "EUR"
      {1, 4, true},   // a missing currency row reads as USD
      {1, 2, false},  //
      {99, 1, false}, // no first account
      {1, 99, false}, // no second account
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first) + "/" + ::testing::PrintToString(c.second));
    EXPECT_EQ(accountsShareCurrency(*db, c.first, c.second).result(), c.shared);
  }
  EXPECT_EQ(portfolioIdOfAccount(*db, 3).result(), 2);
  EXPECT_EQ(portfolioIdOfAccount(*db, 99).result(), std::nullopt);
}

TEST_F(TransactionRows, IdsByUidTakeOnlyTheSchemasTableNames) {
  addTransaction(10, QStringLiteral("u10"), 1);
  addTransaction(11, QStringLiteral("u11"), 1, 5);
  const std::vector<QString> uids{QStringLiteral("u11"), QStringLiteral("u10"), QStringLiteral("u10"),
                                  QStringLiteral("nope")};
  const auto found = db->transaction<std::map<QString, qint64>>([&](TransactionContext& tx) {
                         return idsByUid(*db, tx, QStringLiteral("transactions"), uids);
                       }).result();
  EXPECT_EQ(found, (std::map<QString, qint64>{{QStringLiteral("u10"), 10}, {QStringLiteral("u11"), 11}}));

  for (const char* name : {"transactions WHERE 1 --", "settings", "Transactions", ""}) {
    SCOPED_TRACE(name);
    const auto lookUp = [&](TransactionContext& tx) { return idsByUid(*db, tx, QString::fromUtf8(name), uids); };
    using Ids = std::map<QString, qint64>;
    EXPECT_THROW(db->transaction<Ids>(lookUp).waitForFinished(), ArgumentValueError);
  }
}

}  // namespace
}  // namespace pv
