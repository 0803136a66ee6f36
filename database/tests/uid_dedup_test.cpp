#include "database/migration/uid_dedup.h"

#include <gtest/gtest.h>

#include <set>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database_doubles.h"
#include "log_capture.h"
#include "qt_printing.h"
#include "repair_test_support.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

class UidDedupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  QStringList rows(const QString& sql) { return testing::describedRows(*db, sql); }
  bool hasIndex(const QString& table) {
    return !rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                     .arg(uidIndexName(table)))
                .isEmpty();
  }
  // The de-duplication and the indexes as upgrade step 37 runs them.
  std::set<QString> dedupeAndIndex(const QStringList& tables, bool neverTraveled = false) {
    return db->transaction<std::set<QString>>([this, tables, neverTraveled](TransactionContext& tx) {
        std::set<QString> skip = dedupeUids(*db, tx, tables, neverTraveled);
        createUidIndexes(tx.connection(), UidIndexSelection{std::nullopt, skip, tables});
        return skip;
      }).result();
  }
  void markPulled() {
    exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.documentUid', 'd1'), "
                        "('sync.lastSyncedAt.d1', '1700000000')"));
  }
  // Tags 1, 5 and 7 share the uid x; 8 and 9 have none. Row 7 was stamped by
  // another device after this computer's clock.
  void addSharedTagUids() {
    exec(QStringLiteral("DROP INDEX idx_tags_uid"));
    exec(QStringLiteral("INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'a', 'x', 100), (5, 'b', 'x', 200), "
                        "(7, 'c', 'x', 1800000000), (8, 'd', NULL, 300), (9, 'e', NULL, 300)"));
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(UidDedupTest, LaterRowsOfAUidGetFreshUidsAndOneStampThenTheIndexHolds) {
  addSharedTagUids();
  const int issued = f.tables.defaults.issued();
  EXPECT_TRUE(dedupeAndIndex({QStringLiteral("tags")}).empty());
  const QString first = QStringLiteral("'%1'").arg(issued + 1, 32, 10, QLatin1Char('0'));
  const QString second = QStringLiteral("'%1'").arg(issued + 2, 32, 10, QLatin1Char('0'));
  EXPECT_EQ(rows(QStringLiteral("SELECT id, uid, updated_at FROM tags ORDER BY id")),
            (QStringList{QStringLiteral("1|'x'|100"), QStringLiteral("5|") + first + QStringLiteral("|1800000001"),
                         QStringLiteral("7|") + second + QStringLiteral("|1800000001"), QStringLiteral("8|NULL|300"),
                         QStringLiteral("9|NULL|300")}));
  EXPECT_TRUE(hasIndex(QStringLiteral("tags")));
}

TEST_F(UidDedupTest, APulledDocumentKeepsItsSharedUidsAndGoesWithoutTheIndexUnlessTheRowsNeverTravelled) {
  addSharedTagUids();
  markPulled();
  const QStringList before = rows(QStringLiteral("SELECT * FROM tags ORDER BY id"));
  {
    testing::LogCapture log("pv.database.uidDedup");
    EXPECT_EQ(dedupeAndIndex({QStringLiteral("tags")}), std::set<QString>{QStringLiteral("tags")});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "AppDatabase v37: tags holds 2 row(s) sharing a uid in an already-synced document — left "
                               "untouched (re-uiding would orphan the server copies), and no UNIQUE uid index was "
                               "created on tags.")});
  }
  EXPECT_EQ(rows(QStringLiteral("SELECT * FROM tags ORDER BY id")), before);
  EXPECT_FALSE(hasIndex(QStringLiteral("tags")));

  EXPECT_TRUE(dedupeAndIndex({QStringLiteral("tags")}, true).empty());
  EXPECT_EQ(rows(QStringLiteral("SELECT count(DISTINCT uid) FROM tags")), QStringList{QStringLiteral("3")});
  EXPECT_TRUE(hasIndex(QStringLiteral("tags")));
}

TEST_F(UidDedupTest, TheTransactionThatCapturedARenamedAttachmentFollowsIt) {
  exec(QStringLiteral("DROP INDEX idx_transaction_attachments_uid"));
  exec(QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Cash')"));
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, capture_uid) VALUES "
                      "(1, 1, 0, 0, '1', 'att'), (2, 1, 0, 0, '1', 'att'), (3, 1, 0, 0, '1', 'att')"));
  exec(QStringLiteral("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid) VALUES "
                      "(1, 1, 'a', 'a', 'att'), (2, 2, 'b', 'b', 'att'), (3, NULL, 'c', 'c', 'att')"));
  EXPECT_TRUE(dedupeAndIndex({QStringLiteral("transaction_attachments")}).empty());
  const QStringList attachments = rows(QStringLiteral("SELECT uid FROM transaction_attachments ORDER BY id"));
  ASSERT_EQ(attachments.size(), 3);
  EXPECT_EQ(attachments[0], QStringLiteral("'att'"));
  EXPECT_EQ(rows(QStringLiteral("SELECT capture_uid FROM transactions ORDER BY id")),
            (QStringList{QStringLiteral("'att'"), attachments[1], QStringLiteral("'att'")}));
}

TEST_F(UidDedupTest, IndexesAreMadeOnlyForTablesThatExistWithinOnlyAndOutsideSkip) {
  exec(QStringLiteral("DROP INDEX idx_tags_uid"));
  exec(QStringLiteral("DROP INDEX idx_goals_uid"));
  exec(QStringLiteral("DROP INDEX idx_trips_uid"));
  db->run<void>([](Connection& c) {
      createUidIndexes(c, UidIndexSelection{std::set<QString>{QStringLiteral("tags"), QStringLiteral("trips"),
                                                              QStringLiteral("not_yet_made")},
                                            {QStringLiteral("trips")},
                                            {QStringLiteral("tags"), QStringLiteral("goals"), QStringLiteral("trips"),
                                             QStringLiteral("not_yet_made")}});
    }).waitForFinished();
  EXPECT_TRUE(hasIndex(QStringLiteral("tags")));
  EXPECT_FALSE(hasIndex(QStringLiteral("goals")));
  EXPECT_FALSE(hasIndex(QStringLiteral("trips")));
  // A table that is not there yet takes no part in the de-duplication either.
  EXPECT_TRUE(dedupeAndIndex({QStringLiteral("not_yet_made")}).empty());
}

}  // namespace
}  // namespace pv
