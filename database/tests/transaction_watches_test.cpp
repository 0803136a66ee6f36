#include <gtest/gtest.h>

#include <algorithm>

#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/split_draft.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/access/transactions/transactions.h"
#include "database/schema/converters.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transactions_table.h"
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

}  // namespace
}  // namespace pv
