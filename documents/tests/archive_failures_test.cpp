#include <gmock/gmock.h>

#include "database/schema/converters.h"
#include "documents/tests/archive_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using testsupport::column;
using testsupport::filesBelow;
using testsupport::writeFile;

using testsupport::kArchiveCutOff;

class ArchiveFailures : public testsupport::ArchiveFixture {
 protected:
  // Two archived transactions with a split line each, one later one; two
  // attachment files to copy; an older archive with its sidecar and an
  // attachment in the target folder.
  void fillLedger() {
    openSource();
    exec(QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Checking');"
                        "INSERT INTO categories (id, name) VALUES (1, 'Food');"
                        "INSERT INTO transactions (id, account_id, date, type, amount) VALUES"
                        " (10, 1, %1, 1, '-1'), (11, 1, %1, 1, '-1'), (20, 1, %2, 1, '-2');"
                        "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES"
                        " (10, 1, '-1'), (11, 1, '-1');"
                        "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid,"
                        " blob_id, blob_content_length) VALUES (1, 10, 'scan.pdf', 'scan.pdf', 'a1', NULL, NULL),"
                        " (2, 11, 'scan.pdf', '', 'a2', 'b2', 5);"
                        "INSERT OR REPLACE INTO settings (key, value) VALUES ('backup.pathHistory', '[]');")
             .arg(CalendarDayConverter::bound(QDate(2024, 6, 1)))
             .arg(CalendarDayConverter::bound(QDate(2025, 6, 1))));
    writeFile(path("attachments/scan.pdf"), "abc");
    writeFile(path("attachments/.synced/b2/scan.pdf"), "abcde");
    writeFile(target(), "the older archive");
    writeFile(DocumentBackupService::sidecarPath(target()), "its key slots");
    writeFile(path("archives/attachments/keep.txt"), "kept");
  }
  [[nodiscard]] QString target() const { return path("archives/Year.pvdb"); }
};

// Every operation of the file layer and of the document copy fails once in
// turn: a failed attempt leaves the target folder exactly as it was, and one
// that survives a failed removal it ignores still writes the archive.
TEST_F(ArchiveFailures, AFailureAtAnyFileOperationLeavesTheTargetFolderAsItWas) {
  fillLedger();
  const auto before = filesBelow(path("archives"));
  int failed = 0;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    *faults_ = testsupport::ArchiveFaultPlan{failAt};
    const std::exception_ptr error = wait(archiveTo(target(), kArchiveCutOff));
    if (!faults_->fired) {
      EXPECT_EQ(error, nullptr) << reasonOf(error).toStdString();
      break;
    }
    if (error) {
      ++failed;
      EXPECT_THAT(reasonOf(error).toStdString(), StartsWith("injected failure"));
      EXPECT_EQ(filesBelow(path("archives")), before);
    } else {
      EXPECT_THAT(column(target(), QStringLiteral("SELECT COUNT(*) FROM transactions")), ElementsAre("2"));
      // Back to the older archive for the next round.
      QDir(path("archives")).removeRecursively();
      for (const auto& [name, bytes] : before) writeFile(QDir(path("archives")).filePath(name), bytes);
    }
  }
  EXPECT_GT(failed, 10);
  EXPECT_THAT(column(target(), QStringLiteral("SELECT COUNT(*) FROM transactions")), ElementsAre("2"));
}

// Faults of the database in the pruning and in the verification, set up
// through triggers that the copy carries along.
TEST_F(ArchiveFailures, DatabaseFaultsInPruningAndVerificationLeaveTheTargetFolderAsItWas) {
  const struct {
    const char* trigger;
    const char* reason;
  } cases[] = {
      {"CREATE TRIGGER refuse BEFORE DELETE ON pending_changes BEGIN SELECT RAISE(ABORT, 'no pruning'); END;",
       "no pruning"},
      {"CREATE TRIGGER steal AFTER DELETE ON transactions BEGIN DELETE FROM transaction_splits WHERE transaction_id "
       "= 10; END;",
       "the archive holds 1 split lines, expected 2"},
      {"CREATE TRIGGER resync AFTER DELETE ON settings BEGIN INSERT OR REPLACE INTO settings (key, value) VALUES "
       "('sync.again', '1'); END;",
       "the archive holds 1 sync settings, expected 0"},
      {"PRAGMA foreign_keys = OFF; UPDATE transactions SET category_id = 99 WHERE id IN (10, 11);"
       " PRAGMA foreign_keys = ON;",
       "the archive has 2 dangling reference(s)"},
  };
  fillLedger();
  exec(QStringLiteral("INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES ('x', 'y', 1);"));
  const auto before = filesBelow(path("archives"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    exec(QString::fromUtf8(c.trigger));
    EXPECT_THAT(reasonOf(wait(archiveTo(target(), kArchiveCutOff))).toStdString(), ::testing::HasSubstr(c.reason));
    EXPECT_EQ(filesBelow(path("archives")), before);
    exec(
        QStringLiteral("DROP TRIGGER IF EXISTS refuse; DROP TRIGGER IF EXISTS steal; DROP TRIGGER IF EXISTS resync;"
                       "PRAGMA foreign_keys = OFF; UPDATE transactions SET category_id = NULL;"
                       "PRAGMA foreign_keys = ON;"));
  }
  EXPECT_EQ(reasonOf(wait(archiveTo(target(), kArchiveCutOff))), QStringLiteral("<none>"));
}

TEST_F(ArchiveFailures, AClosedDocumentIsNotArchived) {
  fillLedger();
  const auto before = filesBelow(path("archives"));
  source->gates().armImportStashCleanup();
  QFuture<ArchiveWritten> attempt = archiveTo(target(), kArchiveCutOff);
  wait(source->close());
  EXPECT_EQ(reasonOf(wait(attempt)), QStringLiteral("the document was closed"));
  EXPECT_EQ(filesBelow(path("archives")), before);
  source = nullptr;
}

// A log file left by an interrupted attempt must not be read into the next
// attempt's fresh copy.
TEST_F(ArchiveFailures, AStaleLogOfAnInterruptedAttemptIsRemovedFirst) {
  fillLedger();
  const QString other = path("other.pvdb");
  {
    Connection connection = Connection::open(other);
    connection.execute(
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 2000) INSERT INTO filler SELECT randomblob(200) FROM n;");
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), path("archives/.Year.pvdb.archiving-wal")));
  }
  const ArchiveWritten written = result(archiveTo(target(), kArchiveCutOff));
  EXPECT_EQ(written.transactionCount, 2);
  EXPECT_THAT(column(target(), QStringLiteral("PRAGMA integrity_check")), ElementsAre("ok"));
  EXPECT_FALSE(QFileInfo::exists(path("archives/.Year.pvdb.archiving-wal")));
}

}  // namespace
}  // namespace pv
