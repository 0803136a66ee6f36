#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/transaction_context.h"
#include "database/schema/converters.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/transactions/split_draft.h"
#include "stamped_document.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::Recording;

class LedgerWatches : public testing::StampedDocument {
 protected:
  LedgerWatches() {
    testsupport::ensureApplication();
    exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (2, 'Bank', 'a2', 1)");
  }

  void settle() { testing::settleWatches(*db); }

  static NewTransaction on(qint64 account, const char* date) {
    return NewTransaction{.accountId = account, .date = day(date), .amount = dec("-1")};
  }

  // A write the connection is told of, as the access functions make them.
  void noted(const QString& sql) {
    db->transaction<void>([sql](TransactionContext& tx) {
        tx.connection().execute(sql);
        tx.connection().noteWritten(QStringLiteral("transactions"));
      }).waitForFinished();
  }

  std::vector<LedgerTransaction> freshRead() {
    return db->run<std::vector<LedgerTransaction>>([&](Connection& c) {
        Statement select = c.prepare(QStringLiteral("SELECT * FROM transactions WHERE deleted_at IS NULL ORDER BY id"));
        std::vector<LedgerTransaction> rows;
        while (select.step()) rows.push_back(LedgerTransaction::of(db->transactions().map(select.row())));
        return rows;
      }).result();
  }

  // Every row through the narrow record's own mapping.
  std::vector<LedgerTransaction> narrowRead() {
    return db->run<std::vector<LedgerTransaction>>([&](Connection& c) {
        Statement select = c.prepare(QStringLiteral("SELECT * FROM transactions ORDER BY id"));
        const LedgerTransactionMapping mapping(db->transactions());
        std::vector<LedgerTransaction> read;
        while (select.step()) read.push_back(mapping.map(select.row()));
        return read;
      }).result();
  }
};

TEST_F(LedgerWatches, AccountTransactionsComeFirstThenOncePerCommit) {
  const qint64 first = pv::addTransaction(*db, on(1, "2024-03-02")).result();
  NewTransaction in = on(2, "2024-03-01");
  in.type = TransactionType::transfer;
  in.transferAccountId = 1;
  const qint64 incoming = pv::addTransaction(*db, in).result();
  (void)pv::addTransaction(*db, on(2, "2024-03-01")).result();
  // Both sides name the account: listed once.
  exec("INSERT INTO transactions (id, account_id, date, type, amount, transfer_account_id, transfer_amount) "
       "VALUES (90, 1, ?, 2, '-1', 1, '1')",
       {CalendarDayConverter::bound(day("2024-03-03"))});
  const qint64 self = 90;

  Recording<std::vector<Transaction>> seen;
  WatchSubscription subscription;
  testing::subscribeAndWait(watchTransactionsForAccount(*db, 1), seen, subscription);

  qint64 added = 0;
  db->transaction<void>([&](TransactionContext& tx) {
      added = pv::addTransaction(*db, tx, on(1, "2024-02-01"));
      setTransactionState(*db, tx, first, TransactionState::cleared);
    }).waitForFinished();
  settle();
  QFuture<void> refused = db->transaction<void>([&](TransactionContext& tx) {
    (void)pv::addTransaction(*db, tx, on(1, "2024-01-01"));
    throw StateError("no");
  });
  EXPECT_THROW(refused.waitForFinished(), StateError);
  settle();
  deleteTransaction(*db, first).waitForFinished();
  settle();

  EXPECT_EQ(testing::idsOf(seen.values),
            (std::vector<std::vector<qint64>>{
                {incoming, first, self}, {added, incoming, first, self}, {added, incoming, self}}));
  EXPECT_TRUE(seen.errors.empty());
}

TEST_F(LedgerWatches, WindowsSplitParentsAndAttachments) {
  const qint64 before = pv::addTransaction(*db, on(1, "2024-02-29")).result();
  const qint64 onDay = pv::addTransaction(*db, on(1, "2024-03-01")).result();
  exec("INSERT INTO transaction_splits (transaction_id, transfer_account_id, amount) VALUES (?, 2, '-1'), "
       "(?, 2, '-2'), (?, 1, '-3')",
       {before, before, onDay});
  exec("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, added_at, uid, updated_at, "
       "deleted_at) VALUES (1, ?, 'b.pdf', 'b', 20, 'x1', 1, NULL), (2, ?, 'a.pdf', 'a', 10, 'x2', 1, NULL), "
       "(3, ?, 'c.pdf', 'c', 5, 'x3', 1, 9), (4, NULL, 'd.pdf', 'd', 5, 'x4', 1, NULL)",
       {onDay, onDay, before});

  Recording<std::vector<Transaction>> windowed;
  Recording<std::vector<Transaction>> parents;
  Recording<std::set<qint64>> withAttachment;
  Recording<std::vector<TransactionAttachment>> attachments;
  WatchSubscription s1;
  WatchSubscription s2;
  WatchSubscription s3;
  WatchSubscription s4;
  testing::subscribeAndWait(watchTransactionsForAccountWindowed(*db, 1, day("2024-03-01")), windowed, s1);
  testing::subscribeAndWait(watchIncomingTransferParents(*db, 2), parents, s2);
  testing::subscribeAndWait(watchTransactionIdsWithAttachment(*db), withAttachment, s3);
  testing::subscribeAndWait(watchAttachmentsForTransaction(*db, onDay), attachments, s4);

  EXPECT_EQ(testing::idsOf(windowed.values), (std::vector<std::vector<qint64>>{{onDay}}));
  EXPECT_EQ(testing::idsOf(parents.values), (std::vector<std::vector<qint64>>{{before, before}}))
      << "once per split line";
  EXPECT_EQ(withAttachment.values, (std::vector<std::set<qint64>>{{onDay}}));
  EXPECT_EQ(testing::idsOf(attachments.values), (std::vector<std::vector<qint64>>{{2, 1}}));

  // A split line change reaches the join through its second table.
  replaceSplits(*db, before, {}).waitForFinished();
  settle();
  EXPECT_EQ(testing::idsOf(parents.values), (std::vector<std::vector<qint64>>{{before, before}, {}}));
}

// The list after each write equals a fresh read of the live rows, however
// the write reached the table: the watch re-reads only the written rows.
TEST_F(LedgerWatches, AllTransactionsAfterEachWriteEqualAFreshRead) {
  std::vector<qint64> ids;
  for (const char* date : {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06"}) {
    ids.push_back(pv::addTransaction(*db, on(1, date)).result());
  }
  // Two subscriptions: the first to fetch takes what the connection logged
  // and must leave the other its share.
  Recording<SharedRows<LedgerTransaction>> seen;
  Recording<SharedRows<LedgerTransaction>> other;
  WatchSubscription subscription;
  WatchSubscription otherSubscription;
  testing::subscribeAndWait(watchAllTransactions(*db), seen, subscription);
  testing::subscribeAndWait(watchAllTransactions(*db), other, otherSubscription);

  const auto noted = [&](const QString& sql) { this->noted(sql); };
  const auto row = [](qint64 id) { return QString::number(id); };
  const QString uidOfFourth = *text(QStringLiteral("SELECT uid FROM transactions WHERE id = ?"), {ids[3]});
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"an insert", [&] { ids.push_back(pv::addTransaction(*db, on(1, "2024-02-01")).result()); }},
      {"an edit", [&] { noted("UPDATE transactions SET amount = '-7' WHERE id = " + row(ids[1])); }},
      {"a state change",
       [&] { setTransactionState(*db, ids[2], TransactionState::cleared).waitForFinished(); }},
      {"a split change",
       [&] { replaceSplits(*db, ids[2], {SplitDraft{.amount = dec("-0.5")}, SplitDraft{.amount = dec("-0.5")}})
                 .waitForFinished(); }},
      {"a soft delete", [&] { noted("UPDATE transactions SET deleted_at = 5 WHERE id = " + row(ids[0])); }},
      {"a restore", [&] { restoreTransaction(*db, ids[0]).waitForFinished(); }},
      {"a hard delete", [&] { noted("DELETE FROM transactions WHERE id = " + row(ids[5])); }},
      {"a replace that drops another row by its uid",
       [&] {
         noted("INSERT OR REPLACE INTO transactions (id, account_id, date, type, amount, uid) "
               "VALUES (500, 1, 0, 0, '3', '" + uidOfFourth + "')");
       }},
      {"a silent write, then a told one",
       [&] {
         exec("UPDATE transactions SET comment = 'quiet' WHERE id = " + row(ids[1]));
         noted("UPDATE transactions SET comment = 'told' WHERE id = " + row(ids[0]));
       }},
      {"a rolled-back write, then a told one",
       [&] {
         QFuture<void> undone = db->transaction<void>([&](TransactionContext& tx) {
           tx.connection().execute("UPDATE transactions SET amount = '-99' WHERE id = " + row(ids[0]));
           tx.connection().noteWritten(QStringLiteral("transactions"));
           throw std::runtime_error("undone");
         });
         EXPECT_THROW(undone.waitForFinished(), std::runtime_error);
         noted("UPDATE transactions SET comment = 'after' WHERE id = " + row(ids[1]));
       }},
      {"many rows in one write",
       [&] {
         noted("INSERT INTO transactions (account_id, date, type, amount) SELECT 1, 0, 0, '1' FROM "
               "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i FROM n)");
       }},
      {"every row deleted", [&] { noted("DELETE FROM transaction_splits; DELETE FROM transactions"); }},
      {"an insert into the empty table", [&] { (void)pv::addTransaction(*db, on(1, "2024-04-01")).result(); }},
  };
  for (const auto& [what, write] : steps) {
    write();
    settle();
    const std::vector<LedgerTransaction> fresh = freshRead();
    using Lists = std::vector<std::vector<LedgerTransaction>>;
    EXPECT_EQ(testing::idsOf(Lists{seen.values.back().toVector()}), testing::idsOf(Lists{fresh})) << what;
    EXPECT_TRUE(seen.values.back().toVector() == fresh) << what;
    EXPECT_TRUE(other.values.back().toVector() == fresh) << what;
  }
  EXPECT_FALSE(integer(QStringLiteral("SELECT 1 FROM transactions WHERE uid = ? AND id <> 500"), {uidOfFourth}))
      << "the replace dropped the row of that uid";

  // An edit that leaves every row as it was tells nothing.
  const std::size_t told = seen.values.size();
  noted(QStringLiteral("UPDATE transactions SET amount = amount"));
  settle();
  EXPECT_EQ(seen.values.size(), told);
}

// A list of several chunks: each write gives the list a fresh read gives,
// and the new list shares every chunk the write did not reach.
TEST_F(LedgerWatches, AllTransactionsPatchedChunkByChunk) {
  // Even ids 2 to 6000: the odd ones are free for rows laid in between.
  exec("INSERT INTO transactions (id, account_id, date, type, amount, uid) SELECT 2 * i, 1, 0, 0, '1', 'u' || i "
       "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n)");
  Recording<SharedRows<LedgerTransaction>> seen;
  WatchSubscription subscription;
  testing::subscribeAndWait(watchAllTransactions(*db), seen, subscription);
  ASSERT_GT(seen.values.back().chunks().size(), 4U);

  struct Step {
    const char* what;
    QString sql;
    std::size_t unshared;  // at most this many chunks of the new list are not the last list's
  };
  constexpr std::size_t any = SIZE_MAX;
  const std::vector<Step> steps{
      {"an edit", "UPDATE transactions SET amount = '-7' WHERE id = 3000", 1},
      {"an insert at the end", "INSERT INTO transactions (account_id, date, type, amount) VALUES (1, 0, 0, '2')", 1},
      {"an insert between two rows", "INSERT INTO transactions (id, account_id, date, type, amount) "
                                     "VALUES (2001, 1, 0, 0, '3')", 2},
      {"a soft delete", "UPDATE transactions SET deleted_at = 5 WHERE id = 4000", 1},
      {"a restore", "UPDATE transactions SET deleted_at = NULL WHERE id = 4000", 1},
      {"a hard delete", "DELETE FROM transactions WHERE id = 2", 1},
      {"a row moved to another place by its id", "UPDATE transactions SET id = 5001 WHERE id = 10", any},
      {"a chunk's worth of rows deleted", "DELETE FROM transactions WHERE id BETWEEN 1500 AND 3000", 4},
      {"many changes in one commit",
       "UPDATE transactions SET comment = 'many' WHERE id % 700 = 0; "
       "INSERT INTO transactions (id, account_id, date, type, amount) VALUES (3, 1, 0, 0, '4'), (4501, 1, 0, 0, '5'); "
       "UPDATE transactions SET deleted_at = 9 WHERE id IN (12, 5000); DELETE FROM transactions WHERE id = 5998",
       any},
  };
  for (const Step& step : steps) {
    const SharedRows<LedgerTransaction> before = seen.values.back();
    noted(step.sql);
    settle();
    const SharedRows<LedgerTransaction>& after = seen.values.back();
    EXPECT_TRUE(after.toVector() == freshRead()) << step.what;
    std::set<const void*> held;
    for (const auto& chunk : before.chunks()) held.insert(chunk.get());
    std::size_t unshared = 0;
    for (const auto& chunk : after.chunks()) {
      if (!held.contains(chunk.get())) ++unshared;
    }
    EXPECT_LE(unshared, step.unshared) << step.what;
  }
}

// One account's list, whole and from a first day, after each write equals
// a fresh read of its statement: rows move into and out of the account on
// either side, and a write elsewhere tells the list nothing.
TEST_F(LedgerWatches, AnAccountsListAfterEachWriteEqualsAFreshRead) {
  exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (3, 'Card', 'a3', 1)");
  std::vector<qint64> ids;
  for (const auto& [account, date] : std::vector<std::pair<qint64, const char*>>{
           {1, "2024-03-01"}, {2, "2024-03-01"}, {1, "2024-03-03"}, {1, "2024-02-10"}, {3, "2024-03-05"}}) {
    ids.push_back(pv::addTransaction(*db, on(account, date)).result());
  }
  const QDate firstDay = day("2024-03-01");
  Recording<std::vector<Transaction>> whole;
  Recording<std::vector<Transaction>> windowed;
  WatchSubscription s1;
  WatchSubscription s2;
  testing::subscribeAndWait(watchTransactionsForAccount(*db, 1), whole, s1);
  testing::subscribeAndWait(watchTransactionsForAccountWindowed(*db, 1, firstDay), windowed, s2);

  const auto written = [&](const QString& sql, std::vector<SqlValue> arguments = {}) {
    db->transaction<void>([sql, arguments](TransactionContext& tx) {
        Statement statement = tx.connection().prepare(sql);
        statement.bindAll(arguments);
        statement.run();
        tx.connection().noteWritten(QStringLiteral("transactions"));
      }).waitForFinished();
  };
  const auto row = [](qint64 id) { return QString::number(id); };
  const QString uidOfFirst = *text(QStringLiteral("SELECT uid FROM transactions WHERE id = ?"), {ids[0]});
  const qint64 dayOf = CalendarDayConverter::bound(day("2024-03-02"));
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"an insert on the first day", [&] { ids.push_back(pv::addTransaction(*db, on(1, "2024-03-01")).result()); }},
      {"an edit", [&] { written("UPDATE transactions SET amount = '-7' WHERE id = " + row(ids[2])); }},
      {"a move to another day",
       [&] { written("UPDATE transactions SET date = ? WHERE id = " + row(ids[2]), {SqlValue(dayOf)}); }},
      {"a move into the window",
       [&] { written("UPDATE transactions SET date = ? WHERE id = " + row(ids[3]), {SqlValue(dayOf)}); }},
      {"a transfer in from another account",
       [&] { written("UPDATE transactions SET type = 2, transfer_account_id = 1 WHERE id = " + row(ids[1])); }},
      {"a transfer to itself",
       [&] { written("UPDATE transactions SET type = 2, transfer_account_id = 1 WHERE id = " + row(ids[3])); }},
      {"a move to another account", [&] { written("UPDATE transactions SET account_id = 3 WHERE id = " + row(ids[2])); }},
      {"a soft delete", [&] { written("UPDATE transactions SET deleted_at = 5 WHERE id = " + row(ids[0])); }},
      {"a restore", [&] { restoreTransaction(*db, ids[0]).waitForFinished(); }},
      {"a hard delete", [&] { written("DELETE FROM transactions WHERE id = " + row(ids[5])); }},
      {"a replace that drops the account's row by its uid",
       [&] {
         written("INSERT OR REPLACE INTO transactions (id, account_id, date, type, amount, uid) "
               "VALUES (500, 3, 0, 0, '3', '" + uidOfFirst + "')");
       }},
      {"many rows in one write",
       [&] {
         written("INSERT INTO transactions (account_id, date, type, amount) SELECT 1 + i % 3, ?, 0, '1' FROM "
               "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i FROM n)",
               {SqlValue(dayOf)});
       }},
      {"every row deleted", [&] { written("DELETE FROM transaction_splits; DELETE FROM transactions"); }},
      {"an insert into the empty table", [&] { ids.push_back(pv::addTransaction(*db, on(1, "2024-04-01")).result()); }},
  };
  const auto freshRead = [&](bool windowedRead) {
    return db->run<std::vector<Transaction>>([&](Connection& c) {
        Statement select = c.prepare(transactionsForAccountSql(windowedRead));
        select.bind(1, SqlValue(qint64{1}));
        if (windowedRead) select.bind(2, SqlValue(CalendarDayConverter::bound(firstDay)));
        std::vector<Transaction> rows;
        while (select.step()) rows.push_back(db->transactions().map(select.row()));
        return rows;
      }).result();
  };
  using Lists = std::vector<std::vector<Transaction>>;
  for (const auto& [what, write] : steps) {
    write();
    settle();
    for (const auto& [seen, windowedRead] : {std::pair(&whole, false), std::pair(&windowed, true)}) {
      const std::vector<Transaction> fresh = freshRead(windowedRead);
      EXPECT_EQ(testing::idsOf(Lists{seen->values.back()}), testing::idsOf(Lists{fresh})) << what << windowedRead;
      EXPECT_TRUE(seen->values.back() == fresh) << what << windowedRead;
    }
  }

  // A write to another account's row tells the list nothing.
  const std::size_t told = whole.values.size();
  (void)pv::addTransaction(*db, on(3, "2024-04-02")).result();
  settle();
  EXPECT_EQ(whole.values.size(), told);
}

TEST_F(LedgerWatches, SchedulesOfAPortfolio) {
  const auto add = [&](const char* next, qint64 portfolio = 1) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec("-5"), 4, day("2024-01-01"), day(next));
    row.portfolioId = portfolio;
    return addScheduledTransaction(*db, row).result();
  };
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
  const qint64 late = add("2024-05-01");
  const qint64 soon = add("2024-03-01");
  const qint64 due = add("2024-03-10");
  (void)add("2024-01-01", 2);

  Recording<std::vector<ScheduledTransaction>> live;
  Recording<std::vector<ScheduledTransaction>> dueBy;
  Recording<std::vector<ScheduledTransaction>> deleted;
  WatchSubscription s1;
  WatchSubscription s2;
  WatchSubscription s3;
  testing::subscribeAndWait(watchScheduledTransactions(*db, 1), live, s1);
  testing::subscribeAndWait(watchDueScheduledTransactions(*db, 1, day("2024-03-10")), dueBy, s2);
  testing::subscribeAndWait(watchDeletedScheduledTransactions(*db, 1), deleted, s3);

  deleteScheduledTransaction(*db, late).waitForFinished();
  settle();
  clock.advance(std::chrono::seconds(5));
  deleteScheduledTransaction(*db, soon).waitForFinished();
  settle();

  EXPECT_EQ(testing::idsOf(live.values), (std::vector<std::vector<qint64>>{{soon, due, late}, {soon, due}, {due}}));
  std::vector<qint64> firstDue = testing::idsOf(dueBy.values).front();
  std::sort(firstDue.begin(), firstDue.end());
  EXPECT_EQ(firstDue, (std::vector<qint64>{soon, due}));
  EXPECT_EQ(testing::idsOf(deleted.values).back(), (std::vector<qint64>{soon, late})) << "most recently deleted first";
}

// A nullable id of the narrow records holds none or any id but the one
// value standing for none, which reads as a refusal, never as none; a
// nullable code saturates into its byte and stays a value.
TEST_F(LedgerWatches, NarrowRecordsReadNullableIdsAsTheWholeRecordDoesAndRefuseTheReservedOne) {
  exec("PRAGMA foreign_keys = OFF");  // ids of accounts that do not exist
  exec("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at, transfer_account_id, "
       "transfer_state) VALUES (1, 2, 19000, 0, 0, '1', 1, NULL, NULL), (2, 2, 19000, 0, 0, '1', 1, 0, 0), "
       "(3, 2, 19000, 0, 0, '1', 1, 9223372036854775807, 9223372036854775807)");
  const std::vector<LedgerTransaction> rows = freshRead();
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_FALSE(rows[0].transferAccountId.has_value());
  EXPECT_FALSE(rows[0].transferState.has_value());
  EXPECT_EQ(rows[1].transferAccountId, qint64{0});
  EXPECT_EQ(rows[1].transferState, qint64{0});
  EXPECT_EQ(rows[2].transferAccountId, std::numeric_limits<qint64>::max());
  EXPECT_EQ(rows[2].transferState, qint64{std::numeric_limits<qint8>::max()});
  EXPECT_FALSE(rows[0].payeeId.has_value());

  exec("UPDATE transactions SET transfer_state = -9223372036854775808 WHERE id = 3");
  EXPECT_EQ(narrowRead()[2].transferState, qint64{std::numeric_limits<qint8>::min() + 1});
  exec("UPDATE transactions SET transfer_account_id = -9223372036854775808 WHERE id = 3");
  EXPECT_THROW((void)narrowRead(), RowMappingError);
}

// Texts come back as stored in every form the compact text keeps them, and a
// code too wide for its byte stays an unknown one rather than wrapping.
TEST_F(LedgerWatches, NarrowRecordsKeepTheirTextsAndACodeTooWideStaysUnknown) {
  const std::vector<QString> texts{QString(), QStringLiteral("1042"), QStringLiteral("seven c"),
                                   QStringLiteral("Memo 333333"), QStringLiteral("Café crème"),
                                   QStringLiteral("€ and 😀"), QString(QChar(u'\0')) + QStringLiteral("after")};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at, number, "
                        "comment) VALUES (%1, 2, 19000, 2, 1, '1', 1, ?, ?)")
             .arg(i + 1),
         {texts[i], texts[texts.size() - 1 - i]});
  }
  const std::vector<LedgerTransaction> rows = narrowRead();
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(QString(rows[i].number), texts[i]);
    EXPECT_EQ(QString(rows[i].comment), texts[texts.size() - 1 - i]);
    EXPECT_EQ(rows[i].widened().comment, texts[texts.size() - 1 - i]);
    EXPECT_EQ(rows[i].type, 2);
  }

  exec("UPDATE transactions SET type = 8589934593, state = -8589934592 WHERE id = 2");
  const std::vector<LedgerTransaction> wide = narrowRead();
  EXPECT_EQ(wide[1].type, std::numeric_limits<qint8>::max());
  EXPECT_EQ(wide[1].state, std::numeric_limits<qint8>::min());
}

}  // namespace
}  // namespace pv
