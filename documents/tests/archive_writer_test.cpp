#include <gmock/gmock.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "database/schema/converters.h"
#include "documents/archive/archive_attachments.h"
#include "documents/tests/archive_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ArchiveFixture;
using testsupport::column;
using testsupport::fileNamesBelow;
using testsupport::filesBelow;
using testsupport::kArchiveKey;
using testsupport::writeFile;

using testsupport::kArchiveCutOff;
using testsupport::kEarly;
const qint64 kOnCutOff = CalendarDayConverter::bound(kArchiveCutOff);
using testsupport::kLate;

class ArchiveWriter : public ArchiveFixture {
 protected:
  // Transactions 10, 12 and 13 (the cash entry of a trade) are archived; 11
  // is deleted; 20 and 21 lie after the cut-off. Account 2 has only later
  // transactions but receives the transfer of 12; 3 and 5 are unused with a
  // zero opening balance, 4 is unused with 250; 6 holds only trades.
  void fillLedger() {
    exec(QStringLiteral(
             "INSERT INTO banks (id, name) VALUES (1, 'Keep Bank'), (2, 'Gone Bank');"
             "INSERT INTO accounts (id, name, bank_id, initial_balance) VALUES (1, 'Checking', 1, '0'),"
             " (2, 'Savings', NULL, '0'), (3, 'Unused', 2, '0'), (4, 'Opening', NULL, '250.00'),"
             " (5, 'Zero text', NULL, '0.00'), (6, 'Brokerage', NULL, '0');"
             "INSERT INTO categories (id, name) VALUES (1, 'Food'), (2, 'Household'), (3, 'Budgeted'),"
             " (4, 'Idle'), (5, 'Default of a later payee'), (6, 'Learned');"
             "INSERT INTO payees (id, name, default_category_id) VALUES (1, 'Grocer', NULL), (2, 'Later', 5),"
             " (3, 'Learned', NULL), (4, 'Idle', NULL);"
             "INSERT INTO tags (id, name) VALUES (1, 'trip');"
             "INSERT INTO transactions (id, account_id, date, type, amount, payee_id, category_id,"
             " transfer_account_id, uid, updated_at, deleted_at) VALUES"
             " (10, 1, %1, 1, '-50', 1, 1, NULL, 'u10', 1700000000, NULL),"
             " (11, 1, %1, 1, '-5', NULL, NULL, NULL, 'u11', 1700000000, 1700000100),"
             " (12, 1, %2, 2, '-70', NULL, NULL, 2, 'u12', 1700000200, NULL),"
             " (13, 1, %1, 1, '-99', NULL, NULL, NULL, NULL, NULL, NULL),"
             " (20, 2, %3, 0, '10', 2, NULL, NULL, 'u20', 1700000300, NULL),"
             " (21, 1, %3, 1, '-1', NULL, NULL, NULL, 'u21', 1700000300, NULL);"
             "INSERT INTO transaction_splits (id, transaction_id, category_id, amount) VALUES"
             " (1, 10, 2, '-20'), (2, 10, 1, '-30'), (3, 20, 4, '10');"
             "INSERT INTO transaction_tags (id, transaction_id, tag_id) VALUES (1, 10, 1), (2, 20, 1);"
             "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid, deleted_at,"
             " blob_id, blob_content_length, blob_content_type, blob_wrap_v, blob_wrap_nonce, blob_wrapped_key,"
             " blob_base_nonce) VALUES"
             " (1, 10, 'a.pdf', 'a.pdf', 'att1', NULL, 'b1', 3, 'application/pdf', 1, 'n', 'k', 'bn'),"
             " (2, 10, 'b.pdf', 'b.pdf', 'att2', 1700000000, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
             " (3, 20, 'c.pdf', 'c.pdf', 'att3', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
             " (4, NULL, 'd.pdf', 'd.pdf', 'att4', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
             "INSERT INTO investments (id, symbol) VALUES (1, 'KEEP'), (2, 'LATE'), (3, 'DELETED');"
             "INSERT INTO investment_prices (id, investment_id, date, price) VALUES (1, 1, %1, '5'), (2, 2, %1, '6');"
             "INSERT INTO investment_transactions (id, investment_id, account_id, date, type, linked_transaction_id,"
             " deleted_at) VALUES (1, 1, 6, %1, 0, 13, NULL), (2, 2, 6, %3, 0, 21, NULL),"
             " (3, 3, 6, %1, 0, NULL, 1700000000), (4, 1, 6, %1, 0, 20, NULL);"
             "INSERT INTO reconciliations (id, account_id, date, ending_balance, deleted_at) VALUES"
             " (1, 1, %1, '0', NULL), (2, 1, %3, '0', NULL), (3, 3, %1, '0', NULL), (4, 1, %1, '0', 1700000000);"
             "INSERT INTO category_learning_rules (payee_id, category_id) VALUES (3, 6);"
             "INSERT INTO budget_limit_history (category_id, month, \"limit\") VALUES (3, %1, '100');"
             "INSERT INTO scheduled_transactions (account_id, type, amount, frequency_code, anchor_date, next_date)"
             " VALUES (1, 1, '-9', 3, %1, %3);"
             "INSERT INTO goals (name, type, linked_account_id, target_amount) VALUES ('Car', 0, 1, '900');"
             "INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES ('u10', 'transaction', 1);"
             "INSERT INTO balance_checkpoints (uid, account_id, as_of_date, opening_balance) VALUES ('cp', 1, %1, '0');"
             "INSERT INTO document_protections (device_id) VALUES ('device');"
             "INSERT OR REPLACE INTO settings (key, value) VALUES ('sync.documentUid', 'cloud'),"
             " ('uidkey.key', 'k'), ('attachment.addedHere.1', '1'), ('legacy_import_stash', 'x'),"
             " ('bankfeed.simplefin.accountMap', '{}'), ('children.x', 'y'), ('loftdesk_split.ledger', 'z'),"
             " ('backup.pathHistory', '[]'), ('children.cleared', '1'), ('telemetry.consent', 'granted');")
             .arg(kEarly)
             .arg(kOnCutOff)
             .arg(kLate));
  }

  [[nodiscard]] QString target() const { return path("archives/Year 2024.pvdb"); }
};

TEST_F(ArchiveWriter, KeepsTheTransactionsUpToTheCutOffAndWhatTheyStillUse) {
  openSource();
  fillLedger();
  ASSERT_EQ(wait(lock_->acquire(sourcePath, std::nullopt, false)), nullptr);
  const std::optional<QString> sourceUid = result(source->documentUid());

  EXPECT_EQ(result(planArchive(*source, kArchiveCutOff)).transactionCount, 2);  // 13 is a trade's cash entry
  const ArchiveWritten written = result(archiveTo(target(), kArchiveCutOff));

  EXPECT_EQ(written.path, target());
  EXPECT_EQ(written.transactionCount, 3);
  EXPECT_THAT(
      written.archived.records,
      ElementsAre(std::pair{qint64{10}, ArchivedRecord{QStringLiteral("u10"), momentOfStoredSeconds(1700000000)}},
                  std::pair{qint64{12}, ArchivedRecord{QStringLiteral("u12"), momentOfStoredSeconds(1700000200)}},
                  std::pair{qint64{13}, ArchivedRecord{}}));

  const QString t = target();
  EXPECT_THAT(ids(t, "transactions"), ElementsAre("10", "12", "13"));
  EXPECT_THAT(ids(t, "transaction_splits"), ElementsAre("1", "2"));
  EXPECT_THAT(ids(t, "transaction_tags"), ElementsAre("1"));
  EXPECT_THAT(ids(t, "transaction_attachments"), ElementsAre("1"));
  EXPECT_THAT(column(t,
                     "SELECT COALESCE(blob_id, blob_content_length, blob_content_type, blob_wrap_v, "
                     "blob_wrap_nonce, blob_wrapped_key, blob_base_nonce, 'cleared') FROM transaction_attachments"),
              ElementsAre("cleared"));
  EXPECT_THAT(ids(t, "investment_transactions"), ElementsAre("1", "4"));
  EXPECT_THAT(column(t, "SELECT COALESCE(linked_transaction_id, 'NULL') FROM investment_transactions ORDER BY id"),
              ElementsAre("13", "NULL"));
  EXPECT_THAT(ids(t, "investments"), ElementsAre("1"));
  EXPECT_THAT(ids(t, "investment_prices"), ElementsAre("1"));
  EXPECT_THAT(ids(t, "reconciliations"), ElementsAre("1"));
  EXPECT_THAT(ids(t, "accounts"), ElementsAre("1", "2", "4", "6"));
  EXPECT_THAT(ids(t, "payees"), ElementsAre("1", "3"));
  EXPECT_THAT(ids(t, "categories"), ElementsAre("1", "2", "3", "6"));
  EXPECT_THAT(ids(t, "banks"), ElementsAre("1"));
  for (const char* emptied :
       {"scheduled_transactions", "goals", "pending_changes", "balance_checkpoints", "document_protections"}) {
    EXPECT_THAT(column(t, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1StringView(emptied))), ElementsAre("0"))
        << emptied;
  }
  EXPECT_THAT(column(t,
                     "SELECT key FROM settings WHERE key NOT LIKE 'document.%' AND key NOT LIKE 'dates.%' "
                     "ORDER BY key"),
              ElementsAre("telemetry.consent"));
  const std::vector<QString> archiveUid = column(t, "SELECT value FROM settings WHERE key = 'document.uid'");
  ASSERT_EQ(archiveUid.size(), 1u);
  EXPECT_EQ(archiveUid.front().size(), 32);
  EXPECT_NE(archiveUid.front(), sourceUid.value_or(QString()));
  // The copy's lock row is gone; the source keeps its own.
  EXPECT_THAT(column(t, "SELECT COUNT(*) FROM _pv_document_lock"), ElementsAre("0"));
  EXPECT_THAT(column(t, "PRAGMA foreign_key_check"), IsEmpty());

  // Only the archive and nothing else of the attempt is left beside it.
  EXPECT_THAT(fileNamesBelow(path("archives")), ElementsAre("Year 2024.pvdb"));
  // The source is unchanged.
  EXPECT_THAT(column(sourcePath, "SELECT COUNT(*) FROM transactions"), ElementsAre("6"));
  EXPECT_THAT(column(sourcePath, "SELECT COUNT(*) FROM settings WHERE key LIKE 'sync.%'"), ElementsAre("1"));
}

TEST_F(ArchiveWriter, ACutOffBeforeTheFirstTransactionKeepsOnlyAccountsWithAnOpeningBalance) {
  openSource();
  fillLedger();
  const QDate before(2020, 1, 1);
  EXPECT_EQ(result(planArchive(*source, before)).transactionCount, 0);
  const ArchiveWritten written = result(archiveTo(target(), before));
  EXPECT_EQ(written.transactionCount, 0);
  EXPECT_THAT(written.archived.records, IsEmpty());
  EXPECT_THAT(ids(target(), "transactions"), IsEmpty());
  EXPECT_THAT(ids(target(), "accounts"), ElementsAre("4"));
  EXPECT_THAT(ids(target(), "investments"), IsEmpty());
}

TEST_F(ArchiveWriter, AnEncryptedDocumentsArchiveOpensWithTheSameKeyAndCarriesItsSidecar) {
  openSource(true);
  fillLedger();
  const ArchiveWritten written = result(archiveTo(target(), kArchiveCutOff));
  EXPECT_EQ(written.transactionCount, 3);
  EXPECT_THAT(column(target(), "SELECT id FROM transactions ORDER BY id", kArchiveKey), ElementsAre("10", "12", "13"));
  EXPECT_THROW((void)column(target(), "SELECT id FROM transactions"), std::exception);
  QFile sidecar(DocumentBackupService::sidecarPath(target()));
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  EXPECT_EQ(sidecar.readAll(), QByteArray("the key slots"));

  // Without the key the copy cannot be pruned; nothing of the attempt stays.
  const QString other = path("archives/Other.pvdb");
  key = nullptr;
  EXPECT_EQ(reasonOf(wait(archiveTo(other, kArchiveCutOff))), QStringLiteral("no key for an encrypted document"));
  EXPECT_THAT(fileNamesBelow(path("archives")), ElementsAre("Year 2024.pvdb", "Year 2024.pvdb.pvkeys"));
}

// The writer holds a pool thread while it opens and closes the copy, three
// times: with no second thread to be had it still finishes.
TEST_F(ArchiveWriter, FinishesOnTheOnlyThreadOfThePool) {
  openSource();
  fillLedger();
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  const std::exception_ptr error = wait(archiveTo(target(), kArchiveCutOff));
  pool.setMaxThreadCount(threads);
  EXPECT_EQ(reasonOf(error), QStringLiteral("<none>"));
  EXPECT_THAT(ids(target(), "transactions"), ElementsAre("10", "12", "13"));
}

TEST_F(ArchiveWriter, ReplacesAnExistingArchiveAndItsSidecar) {
  openSource();
  fillLedger();
  writeFile(target(), "an older archive");
  writeFile(DocumentBackupService::sidecarPath(target()), "its key slots");
  writeFile(target() + QStringLiteral(".replaced-by-archive"), "from an interrupted attempt");
  result(archiveTo(target(), kArchiveCutOff));
  EXPECT_THAT(ids(target(), "transactions"), ElementsAre("10", "12", "13"));
  // A plain archive replaces an encrypted one's sidecar by nothing.
  EXPECT_THAT(fileNamesBelow(path("archives")), ElementsAre("Year 2024.pvdb"));
}

TEST_F(ArchiveWriter, RefusesEveryFormOfTheDocumentsOwnPath) {
  openSource();
  fillLedger();
  ASSERT_TRUE(QFile::link(sourcePath, path("link.pvdb")));
  ASSERT_TRUE(QFile::link(dir_.path(), path("folder-link")));
  ASSERT_EQ(::link(QFile::encodeName(sourcePath).constData(), QFile::encodeName(path("hard.pvdb")).constData()), 0);
  const QString forms[] = {sourcePath,        path("archives/../Home.pvdb"), path("./Home.pvdb"),
                           path("link.pvdb"), path("folder-link/Home.pvdb"), path("hard.pvdb")};
  const auto before = filesBelow(dir_.path());
  for (const QString& form : forms) {
    SCOPED_TRACE(form.toStdString());
    EXPECT_TRUE(archiveTargetIsThisDocument(sourcePath, form));
    EXPECT_EQ(reasonOf(wait(archiveTo(form, kArchiveCutOff))),
              QStringLiteral("the archive would replace this document"));
  }
  EXPECT_EQ(filesBelow(dir_.path()).size(), before.size());
  EXPECT_FALSE(archiveTargetIsThisDocument(sourcePath, path("Home copy.pvdb")));
  EXPECT_FALSE(archiveTargetIsThisDocument(sourcePath, path("missing/Home.pvdb")));
  EXPECT_FALSE(archiveTargetIsThisDocument(sourcePath, target()));
}

// More ids than one statement takes: counts and deletions go in chunks.
TEST_F(ArchiveWriter, CountsAndDeletionsSpanManyChunksOfIds) {
  openSource();
  exec(QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Checking');"
                      "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1301)"
                      " INSERT INTO accounts (id, name) SELECT i, 'unused ' || i FROM n;"
                      "INSERT INTO tags (id, name) VALUES (1, 'tag');"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1600)"
                      " INSERT INTO transactions (id, account_id, date, type, amount)"
                      " SELECT i, 1, CASE WHEN i <= 1201 THEN %1 ELSE %2 END, 1, '-1' FROM n;"
                      "INSERT INTO transaction_tags (transaction_id, tag_id) SELECT id, 1 FROM transactions;"
                      "INSERT INTO transaction_splits (transaction_id, amount) SELECT id, '-1' FROM transactions;"
                      "INSERT INTO transaction_attachments (transaction_id, file_name, stored_path)"
                      " SELECT id, 'f', 'f' FROM transactions;")
           .arg(kEarly)
           .arg(kLate));
  const ArchiveWritten written = result(archiveTo(target(), kArchiveCutOff));
  EXPECT_EQ(written.transactionCount, 1201);
  for (const char* table : {"transactions", "transaction_tags", "transaction_splits", "transaction_attachments"}) {
    EXPECT_THAT(column(target(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1StringView(table))),
                ElementsAre("1201"))
        << table;
  }
  EXPECT_THAT(ids(target(), "accounts"), ElementsAre("1"));
}

TEST(ArchiveNames, PlainNamesHaveNoFolderPartAndNoLeadingDot) {
  const std::pair<const char*, bool> cases[] = {
      {"scan.pdf", true}, {"scan (2).pdf", true}, {"no extension", true}, {"", false},         {".", false},
      {"..", false},      {".hidden.pdf", false}, {"a/b.pdf", false},     {"/abs.pdf", false}, {"folder/", false},
  };
  for (const auto& [name, plain] : cases) {
    EXPECT_EQ(isPlainName(QString::fromUtf8(name)), plain) << name;
  }
  // A received file name cut short at U+0000 by the file system.
  EXPECT_FALSE(isPlainName(QStringLiteral("scan") + QChar(u'\0') + QStringLiteral(".pdf")));
}

// Every candidate name is taken by a file of another length.
class CrowdedFolder final : public ArchiveFiles {
 public:
  bool exists(const QString&) const override { return true; }
  qint64 size(const QString&) const override { return 1; }
};

TEST(ArchiveNames, FreeNamesCountFromTwoShareEqualLengthsAndEndInTheTime) {
  QTemporaryDir folder;
  ArchiveFiles files;
  testsupport::writeFile(QDir(folder.path()).filePath(QStringLiteral("report.pdf")), "abc");
  testsupport::writeFile(QDir(folder.path()).filePath(QStringLiteral("notes")), "abc");
  EXPECT_EQ(archiveFreeName(files, folder.path(), QStringLiteral("report.pdf"), 5), QStringLiteral("report (2).pdf"));
  EXPECT_EQ(archiveFreeName(files, folder.path(), QStringLiteral("report.pdf"), 3), QStringLiteral("report.pdf"));
  EXPECT_EQ(archiveFreeName(files, folder.path(), QStringLiteral("notes"), 5), QStringLiteral("notes (2)"));

  CrowdedFolder crowded;
  const QString fallback = archiveFreeName(crowded, QStringLiteral("/f"), QStringLiteral("report.pdf"), 2);
  EXPECT_TRUE(fallback.endsWith(QStringLiteral(".pdf")));
  EXPECT_GT(fallback.chopped(4).toLongLong(), qint64{1'700'000'000'000'000});
}

}  // namespace
}  // namespace pv
