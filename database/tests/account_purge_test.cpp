#include <gtest/gtest.h>

#include <optional>

#include "database/access/accounts/account_purge.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/database_error.h"
#include "ledger_rows.h"

namespace pv {
namespace {

// Account 2 "Savings" is the one purged; 3 "Checking" and the fixture's 1
// "Cash" are other accounts. Every row is stamped 1, so a write shows as 1000.
class AccountPurge : public testing::LedgerRows {
 protected:
  AccountPurge() {
    account(2, "Savings", 7);
    account(3, "Checking");
  }

  void account(qint64 id, const char* name, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, updated_at, deleted_at) VALUES (?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), uidOf("a", id), nullable(deletedAt)});
  }

  // A row of `accountId`; a transfer when `transferAccountId` is given.
  void entry(qint64 id, qint64 accountId, qint64 type, const char* amount,
             std::optional<qint64> transferAccountId = std::nullopt, const char* comment = "") {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, comment, "
                        "transfer_account_id, uid, updated_at) VALUES (?, ?, 0, ?, 1, ?, ?, ?, ?, 1)"),
         {id, accountId, type, QString::fromLatin1(amount), QString::fromUtf8(comment), nullable(transferAccountId),
          uidOf("t", id)});
  }

  void transferSplit(qint64 id, qint64 transactionId, std::optional<qint64> transferAccountId, const char* comment) {
    exec(QStringLiteral("INSERT INTO transaction_splits (id, transaction_id, category_id, transfer_account_id, "
                        "amount, comment, uid, updated_at) VALUES (?, ?, 1, ?, '-7.50', ?, ?, 1)"),
         {id, transactionId, nullable(transferAccountId), QString::fromUtf8(comment), uidOf("l", id)});
  }

  void attachment(qint64 id, qint64 transactionId) {
    exec(QStringLiteral("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid, "
                        "updated_at) VALUES (?, ?, 'r.pdf', 'att/r.pdf', ?, 1)"),
         {id, transactionId, uidOf("f", id)});
  }

  // Schedule `id` of `accountId`, with child lines or a top-level transfer.
  void accountSchedule(qint64 id, qint64 accountId, std::optional<qint64> transferAccountId,
                       const QString& children = {}) {
    exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, transfer_account_id, "
                        "frequency_code, anchor_date, next_date, children, uid, updated_at) "
                        "VALUES (?, ?, 2, '-5', ?, 4, 0, 0, ?, ?, 1)"),
         {id, accountId, nullable(transferAccountId),
          children.isEmpty() ? SqlValue(SqlNull{}) : SqlValue(children), uidOf("s", id)});
  }

  void purge(qint64 accountId) { purgeAccount(*db, accountId).waitForFinished(); }

  QStringList queued() { return rows("SELECT record_uid, record_type, deleted_at > 0 FROM pending_changes ORDER BY 1"); }

  QStringList accountRows() {
    QStringList all;
    for (const char* table : {"accounts", "transactions", "transaction_splits", "transaction_tags",
                              "transaction_attachments", "scheduled_transactions", "reconciliations",
                              "investment_transactions", "balance_checkpoints", "goals", "trips", "settings",
                              "pending_changes"}) {
      all << QString::fromLatin1(table);
      all << rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
    }
    return all;
  }

  static QString note(const char* name) {
    return QStringLiteral("(was linked to \"%1\", which has been deleted)").arg(QString::fromUtf8(name));
  }
};

TEST_F(AccountPurge, TheNoteFollowsTheCommentOrStandsAlone) {
  struct Case {
    const char* comment;
    std::optional<QString> name;
    const char* expected;
  };
  const Case cases[] = {
      {"Rent", QStringLiteral("Savings"), R"(Rent (was linked to "Savings", which has been deleted))"},
      {"", QStringLiteral("Savings"), R"((was linked to "Savings", which has been deleted))"},
      {" ", QStringLiteral("Savings"), R"(  (was linked to "Savings", which has been deleted))"},
      {"Rent", std::nullopt, R"(Rent (was linked to "a deleted account", which has been deleted))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EXPECT_EQ(purgeSeveredComment(QString::fromUtf8(c.comment), c.name), QString::fromUtf8(c.expected));
  }
}

TEST_F(AccountPurge, TransfersWithOtherAccountsStayThereAsPlainEntries) {
  // Money left Savings: a deposit in Checking of what Checking received.
  exec("INSERT INTO transactions (id, account_id, date, type, state, payee_id, amount, number, comment, "
       "transfer_number, transfer_account_id, transfer_amount, transfer_state, capture_uid, fitid, uid, updated_at, "
       "deleted_at) VALUES (1, 2, 864000, 3, 1, NULL, '-100', '12', 'Rent', '13', 3, '90.5', 2, 'cap', 'fit', 'u1', "
       "1, NULL)");
  // No transfer amount or state: its own amount and an uncleared state.
  entry(2, 2, 3, "-20", 3);
  // Money came into Savings: a withdrawal of Checking as it stood, soft-deleted still.
  entry(3, 3, 3, "-50", 2);
  exec("UPDATE transactions SET deleted_at = 9, transfer_amount = '50', transfer_state = 2 WHERE id = 3");
  purge(2);

  EXPECT_EQ(rows("SELECT id, account_id, date, type, state, amount, number, comment, transfer_number, "
                 "transfer_account_id, transfer_amount, transfer_state, capture_uid, fitid, uid, updated_at, "
                 "deleted_at FROM transactions ORDER BY id"),
            (QStringList{
                "1|3|864000|1|2|'90.5'|'12'|'Rent " + note("Savings") + "'|'13'|NULL|NULL|NULL|'cap'|'fit'|'u1'|1000|NULL",
                "2|3|0|1|0|'-20'|''|'" + note("Savings") + "'|NULL|NULL|NULL|NULL|NULL|NULL|'" + uidOf("t", 2) +
                    "'|1000|NULL",
                "3|3|0|2|1|'-50'|''|'" + note("Savings") + "'|NULL|NULL|NULL|NULL|NULL|NULL|'" + uidOf("t", 3) +
                    "'|1000|9"}));
  EXPECT_EQ(integer("SELECT count(*) FROM accounts WHERE id = 2"), 0);
}

TEST_F(AccountPurge, PurgingTheOtherSideLeavesAWithdrawal) {
  entry(1, 2, 3, "-100", 3, "Rent");
  exec("UPDATE transactions SET transfer_amount = '90', transfer_state = 2 WHERE id = 1");
  purge(3);
  EXPECT_EQ(rows("SELECT account_id, type, state, amount, comment, transfer_account_id, transfer_amount, "
                 "transfer_state FROM transactions"),
            QStringList{"2|2|1|'-100'|'Rent " + note("Checking") + "'|NULL|NULL|NULL"});
}

TEST_F(AccountPurge, TheAccountsOwnEntriesGoWithEverythingHungOnThem) {
  category(1, "Food");
  tag(1, "Trip");
  entry(1, 2, 1, "10");           // a deposit
  entry(2, 2, 3, "-4", 2);        // a transfer to itself
  entry(3, 2, 3, "-3");           // a transfer without the other side
  entry(4, 2, 7, "-2");           // an unknown type reads as a withdrawal
  entry(5, 3, 2, "-1");           // another account's entry
  split(1, 1, 1);
  link(1, 1);
  link(5, 1);
  attachment(1, 1);
  attachment(2, 5);
  // A trade of another account linked to a deleted entry keeps the trade.
  exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ABC', 'i1', 1)");
  exec("INSERT INTO investment_transactions (id, investment_id, account_id, date, type, linked_transaction_id, uid, "
       "updated_at) VALUES (1, 1, 3, 0, 1, 1, 'it1', 1), (2, 1, 3, 0, 1, 5, 'it2', 1)");
  exec("INSERT INTO trips (id, uid, start_time, end_time, distance_meters, linked_transaction_id, updated_at) "
       "VALUES (1, 'trip1', 0, 60, '1000', 2, 1), (2, 'trip2', 0, 60, '1000', 5, 1)");
  db->transaction<void>([this](TransactionContext& tx) {
      markChildrenCleared(*db, tx, 1, QString::fromLatin1(kSplitsCleared));
      markChildrenCleared(*db, tx, 5, QString::fromLatin1(kTagsCleared));
    }).waitForFinished();
  purge(2);

  EXPECT_EQ(rows("SELECT id FROM transactions"), QStringList{"5"});
  EXPECT_EQ(rows("SELECT count(*) FROM transaction_splits"), QStringList{"0"});
  EXPECT_EQ(rows("SELECT transaction_id FROM transaction_tags"), QStringList{"5"});
  EXPECT_EQ(rows("SELECT id FROM transaction_attachments"), QStringList{"2"});
  EXPECT_EQ(queued(), QStringList{"'" + uidOf("f", 1) + "'|'TransactionAttachment'|1"});
  EXPECT_EQ(rows("SELECT id, linked_transaction_id, updated_at FROM investment_transactions ORDER BY id"),
            (QStringList{"1|NULL|1000", "2|5|1"}));
  EXPECT_EQ(rows("SELECT id, linked_transaction_id, updated_at FROM trips ORDER BY id"),
            (QStringList{"1|NULL|1000", "2|5|1"}));
  const ChildrenClearedMarks marks = childrenClearedMarks(*db).result();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].first, uidOf("t", 5));
}

TEST_F(AccountPurge, SplitLinesIntoTheAccountLoseOnlyTheTransfer) {
  category(1, "Food");
  entry(1, 3, 2, "-15");
  transferSplit(1, 1, 2, "Gift");
  transferSplit(2, 1, std::nullopt, "Lunch");
  entry(2, 1, 2, "-7.50");
  transferSplit(3, 2, 2, "");
  entry(3, 1, 2, "-1");
  purge(2);

  EXPECT_EQ(rows("SELECT id, transaction_id, category_id, transfer_account_id, amount, comment, updated_at "
                 "FROM transaction_splits ORDER BY id"),
            (QStringList{"1|1|1|NULL|'-7.50'|'Gift " + note("Savings") + "'|1", "2|1|1|NULL|'-7.50'|'Lunch'|1",
                         "3|2|1|NULL|'-7.50'|'" + note("Savings") + "'|1"}));
  EXPECT_EQ(rows("SELECT id, updated_at FROM transactions ORDER BY id"), (QStringList{"1|1000", "2|1000", "3|1"}));
}

TEST_F(AccountPurge, ScheduleLinesToTheAccountStayWithoutIt) {
  category(1, "Food");
  const QString savings = uidOf("a", 2);
  const QString checking = uidOf("a", 3);
  const QString food = uidOf("c", 1);
  tag(1, "Trip");
  const QString lines = QStringLiteral(R"({"s":[{"a":"-3","x":"%1","c":"Gift"},{"a":"-2","x":"%2"},)"
                                       R"({"a":"-1","k":"%3"},{"a":"-4","x":"%1"}],"t":["%4"]})")
                            .arg(savings, checking, food, uidOf("g", 1));
  accountSchedule(1, 1, std::nullopt, lines);
  accountSchedule(2, 2, std::nullopt);                // the account's own
  accountSchedule(3, 1, 2);                           // a transfer to it at the top level
  accountSchedule(4, 3, std::nullopt, lines);         // another with the same lines
  accountSchedule(5, 1, std::nullopt, QStringLiteral(R"({"s":[{"a":"-1","k":"%1"}],"t":["%2"]})").arg(food, savings));
  purge(2);

  const QString severed = QStringLiteral(R"({"s":[{"a":"-3","c":"Gift %1"},{"a":"-2","x":"%2"},)"
                                         R"({"a":"-1","k":"%3"},{"a":"-4","c":"%4"}],"t":["%5"]})")
                              .arg(note("Savings").replace(QLatin1Char('"'), QStringLiteral("\\\"")), checking,
                                   food, note("Savings").replace(QLatin1Char('"'), QStringLiteral("\\\"")),
                                   uidOf("g", 1));
  EXPECT_EQ(rows("SELECT id, children, updated_at FROM scheduled_transactions ORDER BY id"),
            (QStringList{"1|'" + severed + "'|1000", "4|'" + severed + "'|1000",
                         // Named only in the tag list: no line to sever.
                         QStringLiteral(R"(5|'{"s":[{"a":"-1","k":"%1"}],"t":["%2"]}'|1)").arg(food, savings)}));
}

TEST_F(AccountPurge, RowsOfTheAccountAloneAreDeletedAndReconciliationsQueued) {
  exec("INSERT INTO reconciliations (id, account_id, date, ending_balance, uid, updated_at) "
       "VALUES (1, 2, 0, '10', 'r1', 1), (2, 3, 0, '20', 'r2', 1), (3, 2, 0, '30', NULL, 1)");
  exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ABC', 'i1', 1)");
  exec("INSERT INTO investment_transactions (id, investment_id, account_id, date, type, uid, updated_at) "
       "VALUES (1, 1, 2, 0, 1, 'it1', 1), (2, 1, 3, 0, 1, 'it2', 1)");
  exec("INSERT INTO balance_checkpoints (id, uid, account_id, as_of_date, opening_balance, updated_at) "
       "VALUES (1, 'b1', 2, 0, '5', 1), (2, 'b2', 3, 0, '6', 1)");
  exec("INSERT INTO goals (id, name, type, linked_account_id, target_amount, uid, updated_at) "
       "VALUES (1, 'Car', 0, 2, '100', 'g1', 1), (2, 'Boat', 0, 3, '200', 'g2', 1)");
  purge(2);

  EXPECT_EQ(rows("SELECT id FROM reconciliations"), QStringList{"2"});
  EXPECT_EQ(queued(), QStringList{"'r1'|'Reconciliation'|1"});
  EXPECT_EQ(rows("SELECT id FROM investment_transactions"), QStringList{"2"});
  EXPECT_EQ(rows("SELECT id FROM balance_checkpoints"), QStringList{"2"});
  EXPECT_EQ(rows("SELECT id FROM goals"), QStringList{"2"});
  EXPECT_EQ(rows("SELECT id FROM accounts ORDER BY id"), (QStringList{"1", "3"}));
}

TEST_F(AccountPurge, AMissingAccountIsNamedADeletedAccount) {
  exec("PRAGMA foreign_keys = OFF");
  entry(1, 3, 3, "-5", 9);
  exec("PRAGMA foreign_keys = ON");
  purge(9);
  EXPECT_EQ(rows("SELECT type, comment, transfer_account_id FROM transactions"),
            QStringList{"2|'" + note("a deleted account") + "'|NULL"});
}

TEST_F(AccountPurge, AnIdOfNoRowChangesNothing) {
  entry(1, 2, 3, "-5", 3);
  const QStringList before = accountRows();
  (void)takeTold();
  purge(42);
  EXPECT_EQ(accountRows(), before);
  EXPECT_TRUE(takeTold().empty()) << "nothing written";
}

TEST_F(AccountPurge, AFailureLeavesTheDocumentAsItWas) {
  category(1, "Food");
  entry(1, 2, 3, "-5", 3);
  entry(2, 2, 1, "5");
  attachment(1, 2);
  entry(3, 1, 2, "-2");
  transferSplit(1, 3, 2, "Gift");
  accountSchedule(1, 1, std::nullopt, QStringLiteral(R"({"s":[{"a":"-3","x":"%1"}]})").arg(uidOf("a", 2)));
  exec("INSERT INTO reconciliations (id, account_id, date, ending_balance, uid, updated_at) "
       "VALUES (1, 2, 0, '10', 'r1', 1)");
  failOn("DELETE", "accounts");
  const QStringList before = accountRows();
  EXPECT_THROW(purge(2), DatabaseError);
  EXPECT_EQ(accountRows(), before);
}

}  // namespace
}  // namespace pv
