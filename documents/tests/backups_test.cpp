#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include "core/outside_errors.h"
#include "core/testing/fake_clock.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "documents/backups/backup_steps.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/documents_state.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/tests/test_files.h"
#include "app/state/future_value.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testsupport::writeFile;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small real document with one row.
void makeValueDocument(const QString& path, int value = 7) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  Connection connection = Connection::open(path);
  connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t(x); DELETE FROM t; INSERT INTO t VALUES(%1);").arg(value));
}

int valueIn(const QString& path) {
  Connection connection = Connection::open(path, Connection::OpenMode::readOnly);
  Statement read = connection.prepare("SELECT x FROM t");
  return read.step() ? static_cast<int>(read.row().integer(0)) : -1;
}

BackupEntry backupEntry(const QString& reason, int minutesAgo) {
  const QDateTime base(QDate(2025, 3, 2), QTime(12, 0), Qt::LocalTime);
  return BackupEntry{QStringLiteral("/b/%1-%2.pvdb").arg(reason).arg(minutesAgo), base.addSecs(-60 * minutesAgo),
                     reason, 1};
}

// Fails the nth file operation (counting from 1); every other one goes
// through to the file system.
class FailingBackupFiles final : public BackupFiles {
 public:
  explicit FailingBackupFiles(int failAt) : failAt_(failAt) {}
  bool copy(const QString& from, const QString& to) override { return pass() && BackupFiles::copy(from, to); }
  bool rename(const QString& from, const QString& to) override { return pass() && BackupFiles::rename(from, to); }
  bool remove(const QString& path) override { return pass() && BackupFiles::remove(path); }
  bool makeFolder(const QString& path) override { return pass() && BackupFiles::makeFolder(path); }
  [[nodiscard]] bool failed() const { return calls_ >= failAt_; }

 private:
  bool pass() { return ++calls_ != failAt_; }
  int failAt_;
  int calls_ = 0;
};

// The bytes of a file, or none when it is missing.
std::optional<QByteArray> backupContentOf(const QString& path) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  return readFile(path);
}

// The files of a folder, sorted.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class Backups : public ::testing::Test {
 protected:
  QString support() const { return support_.path(); }
  QString inSupport(const QString& relative) const { return QDir(support()).filePath(relative); }
  void drainPruning() { QThreadPool::globalInstance()->waitForDone(); }

  QTemporaryDir support_;
  QTemporaryDir outside_;
  // 09:05:07 local time on 2 March 2025.
  FakeClock clock{QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7), Qt::LocalTime).toUTC()};
  DocumentBackups backups{support(), clock};
};

TEST_F(Backups, NamesReadBackInBothFormsAndOnlyForTheirDocument) {
  struct BackupsCase {
    const char* file;
    const char* base;
    std::optional<QDateTime> moment;
    const char* reason;
  };
  const BackupsCase cases[] = {
      {"Household_bk_20250302-090507_manual.pvdb", "Household", QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7)),
       "manual"},
      {"My_bk_File_bk_20250302-090507_on-open.pvdb", "My_bk_File", QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7)),
       "on-open"},
      {"Household.v38.2024-11-03T21-14-55.pvdb", "Household", QDateTime(QDate(2024, 11, 3), QTime(21, 14, 55)),
       "pre-migration-v38"},
      {"Household_bk_20250302-090507_on-open.pvdb", "household", std::nullopt, ""},  // base differs in case
      {"Household_bk_20250302-090507_on-open.PVDB", "Household", std::nullopt, ""},
      {"Household_bk_2025030-0905071_on-open.pvdb", "Household", std::nullopt, ""},
      {"Household.v38.not-a-dateT.pvdb", "Household", std::nullopt, ""},
      {"Household.pvdb", "Household", std::nullopt, ""},
  };
  for (const BackupsCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<BackupEntry> read =
        BackupEntry::fromFile(QStringLiteral("/x/") + QString::fromLatin1(c.file), QString::fromLatin1(c.base), 5);
    ASSERT_EQ(read.has_value(), c.moment.has_value());
    if (!read) continue;
    EXPECT_EQ(read->takenAt, *c.moment);
    EXPECT_EQ(read->reason, QString::fromLatin1(c.reason));
    EXPECT_EQ(read->sizeBytes, 5);
  }
}

TEST_F(Backups, ReasonsAreShownInTheUsersWords) {
  const AppLocalizationsEn words;
  const std::pair<const char*, const char*> cases[] = {
      {"on-open", "On open"},
      {"pre-catch-up", "Before posting scheduled transactions"},
      {"pre-migration-v38", "Before upgrade (schema v38)"},
      {"pre-downgrade-v44", "Before downgrade (schema v44)"},
      {"pre-repair", "pre-repair"},
  };
  for (const auto& [reason, shown] : cases) {
    const BackupEntry backup{QString(), QDateTime(), QString::fromLatin1(reason), 0};
    EXPECT_EQ(backup.displayReasonIn(words), QString::fromUtf8(shown));
  }
}

TEST_F(Backups, FoldersLieBesideDocumentsInsideTheSupportFolderAndUnderAKeyOutsideIt) {
  EXPECT_EQ(DocumentBackups::pathKey(QStringLiteral("abc")), QStringLiteral("671fa2190541574b"));
  EXPECT_EQ(DocumentBackups::pathKey(QStringLiteral("/Users/Shared/Household.pvdb")), QStringLiteral("469d11666d19925e"));
  EXPECT_EQ(backups.backupFolder(inSupport(QStringLiteral("Pennyvane/pennyvane.db"))),
            inSupport(QStringLiteral("Pennyvane/Backups")));
  EXPECT_EQ(backups.backupFolder(inSupport(QStringLiteral("a/../b//Home.pvdb"))), inSupport(QStringLiteral("b/Backups")));
  const QString outside = QDir(outside_.path()).filePath(QStringLiteral("Household.pvdb"));
  EXPECT_EQ(backups.backupFolder(outside),
            inSupport(QStringLiteral("Pennyvane/ExternalBackups/") + DocumentBackups::pathKey(outside)));
  // A sibling folder whose name merely begins with the support folder's is outside.
  EXPECT_TRUE(backups.backupFolder(support() + QStringLiteral("x/Home.pvdb")).contains(QStringLiteral("ExternalBackups")));
}

TEST_F(Backups, PruningKeepsTwentyAndTheNewestOfEachReason) {
  std::vector<BackupEntry> twenty, opens, distinct, mixed;
  for (int i = 0; i < 20; ++i) twenty.push_back(backupEntry(QStringLiteral("on-open"), i));
  for (int i = 0; i < 25; ++i) opens.push_back(backupEntry(QStringLiteral("on-open"), i));
  for (int i = 0; i < 21; ++i) distinct.push_back(backupEntry(QStringLiteral("r%1").arg(i), i));
  mixed.push_back(backupEntry(QStringLiteral("manual"), 0));
  for (int i = 1; i < 21; ++i) mixed.push_back(backupEntry(QStringLiteral("on-open"), i));
  mixed.push_back(backupEntry(QStringLiteral("manual"), 21));  // older manual: may go
  EXPECT_THAT(DocumentBackups::entriesToPrune(twenty), IsEmpty());
  EXPECT_THAT(DocumentBackups::entriesToPrune(distinct), IsEmpty());
  EXPECT_THAT(DocumentBackups::entriesToPrune(opens),
              ElementsAre(opens[24], opens[23], opens[22], opens[21], opens[20]));
  EXPECT_THAT(DocumentBackups::entriesToPrune(mixed), ElementsAre(mixed[21], mixed[20]));
}

TEST_F(Backups, ASnapshotCopiesTheDocumentAndItsSidecarAndPrunesToTwenty) {
  const QString document = inSupport(QStringLiteral("Pennyvane/Household.pvdb"));
  EXPECT_EQ(backups.snapshotFile(document, QStringLiteral("manual")), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(inSupport(QStringLiteral("Pennyvane/Backups"))));

  makeValueDocument(document, 42);
  writeFile(DocumentBackupService::sidecarPath(document), "slots");
  int serialized = 0;
  const std::optional<QString> taken = backups.snapshotFile(
      document, QStringLiteral("manual"), [&](const std::function<void()>& copy) { ++serialized, copy(); });
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(serialized, 1);
  EXPECT_EQ(*taken, inSupport(QStringLiteral("Pennyvane/Backups/Household_bk_20250302-090507_manual.pvdb")));
  EXPECT_EQ(valueIn(*taken), 42);
  EXPECT_TRUE(DocumentBackups::quickCheckOk(*taken));
  EXPECT_EQ(readFile(DocumentBackupService::sidecarPath(*taken)), "slots");
  EXPECT_FALSE(QFileInfo::exists(*taken + QStringLiteral(".tmp")));

  for (int i = 0; i < 22; ++i) {
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(backups.snapshotFile(document, QStringLiteral("on-open")).has_value());
  }
  drainPruning();
  const std::vector<BackupEntry> listed = backups.list(document);
  ASSERT_EQ(listed.size(), 20u);
  EXPECT_EQ(listed.back().reason, QStringLiteral("manual"));  // the newest of its reason stays
  EXPECT_TRUE(listed.front().takenAt > listed.back().takenAt);
  // Pruned backups went with their sidecars.
  const QStringList sidecars = QDir(inSupport(QStringLiteral("Pennyvane/Backups"))).entryList({QStringLiteral("*.pvkeys")});
  EXPECT_EQ(sidecars.size(), 20);
}

TEST_F(Backups, TodaysOpenBackupCountsOnlyForTheLocalDay) {
  const QString document = inSupport(QStringLiteral("Pennyvane/pennyvane.db"));
  makeValueDocument(document);
  clock.advance(std::chrono::hours(14) + std::chrono::minutes(54));  // 23:59:07
  ASSERT_TRUE(backups.snapshotFile(document, QStringLiteral("on-open")).has_value());
  ASSERT_TRUE(backups.snapshotFile(document, QStringLiteral("manual")).has_value());
  EXPECT_TRUE(backups.hasSnapshotToday(document));
  clock.advance(std::chrono::minutes(1));  // the next day
  EXPECT_FALSE(backups.hasSnapshotToday(document));
  EXPECT_TRUE(QFileInfo::exists(inSupport(QStringLiteral("Pennyvane/Backups/pennyvane_bk_20250302-235907_on-open.pvdb"))));
}

TEST_F(Backups, CopiesFallBackToBytesAndLeaveNoWorkingFile) {
  const QString sealed = QDir(outside_.path()).filePath(QStringLiteral("sealed.pvdb"));
  writeFile(sealed, QByteArray(4096, '\x5a'));  // no database without its key
  const QString copy = QDir(outside_.path()).filePath(QStringLiteral("copies/sealed.pvdb"));
  EXPECT_EQ(DocumentBackups::copyDocument(sealed, copy), copy);
  EXPECT_EQ(readFile(copy), readFile(sealed));
  EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".tmp")));

  const QString missing = QDir(outside_.path()).filePath(QStringLiteral("missing.pvdb"));
  EXPECT_THROW(DocumentBackups::copyDocument(missing, copy), FileSystemException);
  EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".tmp")));
  EXPECT_EQ(readFile(copy), readFile(sealed));  // the earlier copy stays whole
}

TEST_F(Backups, ListingRemovesTheWorkingFilesOfCopiesThatStoppedPartWay) {
  const QDir folder(inSupport(QStringLiteral("Pennyvane/Backups")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  makeValueDocument(inSupport(QStringLiteral("Pennyvane/Household.pvdb")));
  writeFile(inSupport(QStringLiteral("Pennyvane/Sealed.pvdb")), QByteArray(4096, '\x5a'));
  const auto made = [&](const char* name, bool old) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    writeFile(path, QByteArray(8192, 'w'));
    if (old) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::ReadWrite));
      EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    return path;
  };
  // What a copy killed part-way leaves: the working copy, its journal and,
  // for an encrypted document, the sidecar's working file.
  const QStringList leftovers = {
      made("Household_bk_20250302-080000_manual.pvdb.tmp", true),
      made("Household_bk_20250302-080000_manual.pvdb.tmp-journal", true),
      made("Sealed_bk_20250302-080000_on-open.pvdb.tmp", true),
      made("Sealed_bk_20250302-080000_on-open.pvdb.pvkeys.tmp", true),
  };
  const QString running = made("Household_bk_20250302-085000_manual.pvdb.tmp", true);
  const QString recent = made("Household_bk_20250302-090000_manual.pvdb.tmp", false);
  const QString another = made("Other_bk_20250302-080000_manual.pvdb.tmp", true);
  const QString kept = made("Household_bk_20250302-070000_manual.pvdb", true);
  {
    const backup_steps::RunningCopy copying(running);
    EXPECT_EQ(backups.list(inSupport(QStringLiteral("Pennyvane/Household.pvdb"))).size(), 1U);
    EXPECT_TRUE(backups.list(inSupport(QStringLiteral("Pennyvane/Sealed.pvdb"))).empty());
  }
  for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  // A copy of this process or one that may still run elsewhere, and another
  // document's, stay; so does every backup.
  for (const QString& path : {running, recent, another, kept}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  backups.prune(inSupport(QStringLiteral("Pennyvane/Household.pvdb")));
  EXPECT_FALSE(QFileInfo::exists(running));
  EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST_F(Backups, ADocumentUnitTakesItsSidecarAndPlainAttachmentFiles) {
  const QDir from(QDir(outside_.path()).filePath(QStringLiteral("from")));
  const QDir to(QDir(outside_.path()).filePath(QStringLiteral("to")));
  makeValueDocument(from.filePath(QStringLiteral("Home.pvdb")), 3);
  writeFile(from.filePath(QStringLiteral("Home.pvdb.pvkeys")), "keys");
  writeFile(from.filePath(QStringLiteral("attachments/a.pdf")), "a");
  writeFile(from.filePath(QStringLiteral("attachments/2024/b.jpg")), "b");
  writeFile(to.filePath(QStringLiteral("attachments/a.pdf")), "old");
  ASSERT_TRUE(QFile::link(from.filePath(QStringLiteral("Home.pvdb")), from.filePath(QStringLiteral("attachments/link"))));

  backups.copyDocumentUnit(from.filePath(QStringLiteral("Home.pvdb")), to.filePath(QStringLiteral("Copy.pvdb")), true);
  EXPECT_EQ(valueIn(to.filePath(QStringLiteral("Copy.pvdb"))), 3);
  EXPECT_EQ(readFile(to.filePath(QStringLiteral("Copy.pvdb.pvkeys"))), "keys");
  EXPECT_EQ(readFile(to.filePath(QStringLiteral("attachments/a.pdf"))), "a");
  EXPECT_EQ(readFile(to.filePath(QStringLiteral("attachments/2024/b.jpg"))), "b");
  EXPECT_FALSE(QFileInfo::exists(to.filePath(QStringLiteral("attachments/link"))));
}

TEST_F(Backups, ARestorePutsTheBackupInPlaceWithExactlyItsSidecar) {
  const QDir dir(outside_.path());
  const QString document = dir.filePath(QStringLiteral("Home.pvdb"));
  makeValueDocument(document, 1);
  writeFile(document + QStringLiteral("-wal"), "stale log");
  writeFile(DocumentBackupService::sidecarPath(document), "current keys");
  const QString plainBackup = dir.filePath(QStringLiteral("plain.pvdb"));
  makeValueDocument(plainBackup, 2);

  DocumentBackups::restoreFile(plainBackup, document);
  EXPECT_EQ(valueIn(document), 2);
  EXPECT_FALSE(QFileInfo::exists(document + QStringLiteral("-wal")));
  EXPECT_FALSE(QFileInfo::exists(DocumentBackupService::sidecarPath(document)));
  EXPECT_FALSE(QFileInfo::exists(document + QStringLiteral(".restore.tmp")));

  writeFile(DocumentBackupService::sidecarPath(plainBackup), "backup keys");
  DocumentBackups::restoreFile(plainBackup, document);
  EXPECT_EQ(readFile(DocumentBackupService::sidecarPath(document)), "backup keys");
}

TEST_F(Backups, QuickCheckAndDeleteNeverThrow) {
  const QDir dir(outside_.path());
  makeValueDocument(dir.filePath(QStringLiteral("sound.pvdb")));
  writeFile(dir.filePath(QStringLiteral("garbage.pvdb")), QByteArray(2048, '\x01'));
  writeFile(dir.filePath(QStringLiteral("empty.pvdb")), {});
  EXPECT_TRUE(DocumentBackups::quickCheckOk(dir.filePath(QStringLiteral("sound.pvdb"))));
  EXPECT_FALSE(DocumentBackups::quickCheckOk(dir.filePath(QStringLiteral("garbage.pvdb"))));
  EXPECT_FALSE(DocumentBackups::quickCheckOk(dir.filePath(QStringLiteral("missing.pvdb"))));
  EXPECT_FALSE(DocumentBackups::quickCheckOk(dir.path()));

  writeFile(dir.filePath(QStringLiteral("old.pvdb.pvkeys")), "k");
  writeFile(dir.filePath(QStringLiteral("old.pvdb")), "b");
  EXPECT_TRUE(DocumentBackups::deleteBackup(dir.filePath(QStringLiteral("old.pvdb"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old.pvdb.pvkeys"))));
  EXPECT_TRUE(DocumentBackups::deleteBackup(dir.filePath(QStringLiteral("never.pvdb"))));
}

TEST_F(Backups, TheListOnScreenFollowsTheEpoch) {
  const QString folder = support();
  auto fake = std::make_shared<FakeClock>(clock.now());
  StateContainer container({Override::of(applicationSupportDirectoryProvider,
                                         ComputedProvider<QString>(QStringLiteral("support"), [folder](Ref&) { return folder; })),
                            Override::of(backupClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                                  QStringLiteral("clock"), [fake](Ref&) { return fake; }))});
  const QString document = inSupport(QStringLiteral("Pennyvane/pennyvane.db"));
  makeValueDocument(document);
  std::vector<AsyncValue<std::vector<BackupEntry>>> seen;
  StateSubscription watching = container.listen(
      backupsProvider, [&](const auto*, const AsyncValue<std::vector<BackupEntry>>& next) { seen.push_back(next); }, true);
  auto settled = [&] {
    QDeadlineTimer deadline(10'000);
    while ((seen.empty() || seen.back().isLoading()) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (const AsyncError* error = seen.back().errorOrNull()) {
      try {
        std::rethrow_exception(error->error);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
    return seen.back();
  };
  ASSERT_TRUE(settled().hasData());
  EXPECT_THAT(settled().value(), IsEmpty());
  ASSERT_TRUE(container.read(backupServiceProvider)->snapshotFile(document, QStringLiteral("manual")).has_value());
  bumpBackupEpoch(container);
  ASSERT_TRUE(settled().hasData());
  ASSERT_EQ(settled().value().size(), 1u);
  EXPECT_EQ(settled().value().front().reason, QStringLiteral("manual"));
  drainPruning();
}

TEST_F(Backups, ARestoreFailingAtAnyStepLeavesTheOldDocumentOrTheBackup) {
  const QDir dir(outside_.path());
  const QString document = dir.filePath(QStringLiteral("Home.pvdb"));
  const QString plainBackup = dir.filePath(QStringLiteral("b/plain.pvdb"));
  const QString sealedBackup = dir.filePath(QStringLiteral("b/sealed.pvdb"));
  makeValueDocument(plainBackup, 2);
  writeFile(sealedBackup, QByteArray(4096, '\x5a'));
  writeFile(DocumentBackupService::sidecarPath(sealedBackup), "backup keys");
  struct BackupsCase {
    const char* name;
    bool documentHasKeys;
    QString backup;
  };
  const BackupsCase cases[] = {{"plain over plain", false, plainBackup},
                               {"plain over sealed", true, plainBackup},
                               {"sealed over sealed", true, sealedBackup},
                               {"sealed over plain", false, sealedBackup}};
  for (const BackupsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString keys = DocumentBackupService::sidecarPath(document);
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE(failAt);
      QFile::remove(document);
      QFile::remove(keys);
      // A document with key slots is an encrypted file, never a plain one.
      if (c.documentHasKeys) {
        writeFile(document, QByteArray(4096, '\x33'));
        writeFile(keys, "document keys");
      } else {
        makeValueDocument(document, 1);
      }
      const std::optional<QByteArray> oldDocument = backupContentOf(document), oldKeys = backupContentOf(keys);
      const std::optional<QByteArray> newDocument = backupContentOf(c.backup),
                                      newKeys = backupContentOf(DocumentBackupService::sidecarPath(c.backup));
      FailingBackupFiles files(failAt);
      bool restored = true;
      try {
        DocumentBackups::restoreFile(c.backup, document, files);
      } catch (const FileSystemException&) {
        restored = false;
      }
      // A failure past the document's rename leaves the backup's slots
      // beside it for the next open to put in place.
      const bool replaced = backupContentOf(document) != oldDocument;
      settleInterruptedSteps(document);
      const auto state = std::pair(backupContentOf(document), backupContentOf(keys));
      if (restored || replaced) {
        EXPECT_EQ(state, std::pair(newDocument, newKeys));
      } else {
        EXPECT_EQ(state, std::pair(oldDocument, oldKeys));
      }
      EXPECT_THAT(filesIn(dir.path()).filter(QRegularExpression(QStringLiteral("\\.(tmp|bak)$"))), IsEmpty());
      if (restored) {
        EXPECT_FALSE(files.failed()) << "a failed step was reported as a restore";
        break;
      }
    }
  }
}

// A backup without key slots that is no plain database is an encrypted copy
// whose sidecar went missing: restoring it used to delete the document's
// only key slots.
TEST_F(Backups, ARestoreKeepsTheKeySlotsUnlessTheBackupIsASoundPlainDatabase) {
  const QDir dir(outside_.path());
  const QString document = dir.filePath(QStringLiteral("Home.pvdb"));
  writeFile(document, QByteArray(4096, '\x11'));
  writeFile(DocumentBackupService::sidecarPath(document), "document keys");
  const QString orphan = dir.filePath(QStringLiteral("orphan.pvdb"));
  writeFile(orphan, QByteArray(4096, '\x22'));
  EXPECT_THROW(DocumentBackups::restoreFile(orphan, document), BackupRestoreRefusedException);
  EXPECT_EQ(readFile(document), QByteArray(4096, '\x11'));
  EXPECT_EQ(readFile(DocumentBackupService::sidecarPath(document)), "document keys");
  EXPECT_EQ(filesIn(dir.path()), (QStringList{QStringLiteral("Home.pvdb"), QStringLiteral("Home.pvdb.pvkeys"),
                                              QStringLiteral("orphan.pvdb")}));
}

TEST_F(Backups, ASnapshotFailingAtAnyStepLeavesNoBackupOrAWholeOne) {
  const QString document = inSupport(QStringLiteral("Pennyvane/Household.pvdb"));
  const QString folder = inSupport(QStringLiteral("Pennyvane/Backups"));
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    QDir(folder).removeRecursively();
    QFile::remove(document);
    if (encrypted) {
      writeFile(document, QByteArray(4096, '\x5a'));
      writeFile(DocumentBackupService::sidecarPath(document), "slots");
    } else {
      makeValueDocument(document, 5);
      QFile::remove(DocumentBackupService::sidecarPath(document));
    }
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE(failAt);
      QDir(folder).removeRecursively();
      FailingBackupFiles files(failAt);
      DocumentBackups failing(support(), clock, files);
      const std::optional<QString> taken = failing.snapshotFile(document, QStringLiteral("manual"));
      drainPruning();
      const QStringList left = filesIn(folder);
      if (!taken) {
        // A copy without its key slots would not open, and restoring it
        // would take the document's away.
        EXPECT_THAT(left, IsEmpty());
        continue;
      }
      EXPECT_FALSE(files.failed());
      const QString name = QFileInfo(*taken).fileName();
      EXPECT_EQ(left, (encrypted ? QStringList{name, name + QStringLiteral(".pvkeys")} : QStringList{name}));
      if (encrypted) {
        EXPECT_EQ(readFile(DocumentBackupService::sidecarPath(*taken)), "slots");
      } else {
        EXPECT_EQ(valueIn(*taken), 5);
      }
      break;
    }
  }
}

}  // namespace
}  // namespace pv
