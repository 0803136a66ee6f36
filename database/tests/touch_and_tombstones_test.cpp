#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "database/stamps/sync_queue.h"
#include "database/stamps/tombstones.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/pending_changes_table.h"
#include "database/tables/transactions_table.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::StampedDocument;

class TouchAndTombstones : public StampedDocument {};

TEST_F(TouchAndTombstones, TouchingStampsTheNamedTransactionsOnlyAcrossChunks) {
  addTransaction(1, QStringLiteral("t1"), 1003);
  addTransaction(2, QStringLiteral("t2"), 1003);
  addTransaction(3, QStringLiteral("t3"), 1003);
  exec(QStringLiteral("UPDATE transactions SET payee_id = NULL, comment = 'kept' WHERE id = 3"));
  // Row 3 sits in the second chunk; ids 10.. have no row.
  std::vector<qint64> ids(600);
  std::iota(ids.begin(), ids.end(), 10);
  ids[0] = 1;
  ids[550] = 3;
  touchTransactions(*db, ids).waitForFinished();

  EXPECT_EQ(updatedAtOfTransaction(1), 1004);
  EXPECT_EQ(updatedAtOfTransaction(2), 1003);
  EXPECT_EQ(updatedAtOfTransaction(3), 1004);
  EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM transactions WHERE comment = 'kept' AND amount = '1'")), 1);
  EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{QStringLiteral("transactions")}}));
}

TEST_F(TouchAndTombstones, QueuedDeletionsReplaceWhatWasQueuedAndSkipRowsWithoutAUid) {
  addTransaction(1, QStringLiteral("t1"), 5);
  addTransaction(2, QString(), 5);
  addTransaction(3, QStringLiteral("t3"), 5);
  addTransaction(4, QStringLiteral("t4"), 5);
  exec(QStringLiteral("INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
                      "VALUES ('t1', 'Old', 7, 0)"));
  db->transaction<void>([&](TransactionContext& tx) {
      const std::array<SqlValue, 1> below{qint64{4}};
      queueTombstonesFor(*db, tx, QStringLiteral("Transaction"), db->transactions(), u"id < ?", below);
    }).waitForFinished();

  const std::vector<PendingChange> queued =
      db->run<std::vector<PendingChange>>([&](Connection& c) { return readPendingChanges(c, db->pendingChanges()); })
          .result();
  ASSERT_EQ(queued.size(), 2U);
  for (const PendingChange& change : queued) {
    SCOPED_TRACE(change.recordUid.toStdString());
    EXPECT_EQ(change.recordType, QStringLiteral("Transaction"));
    EXPECT_EQ(change.updatedAt.millis(), 1000000);
    EXPECT_TRUE(change.deletedAt);
  }
  EXPECT_EQ(queued[0].recordUid, QStringLiteral("t1"));
  EXPECT_EQ(queued[1].recordUid, QStringLiteral("t3"));
  EXPECT_EQ(takeTold(), (std::vector<std::set<QString>>{{QStringLiteral("pending_changes")}}));
}

}  // namespace
}  // namespace pv
