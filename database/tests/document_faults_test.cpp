// The document file under faults: moved or deleted while open, another
// connection's write lock, read-only file or folder, damaged pages, a failed
// pre-open backup. Each case checks what is on disk afterwards.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/document_connection.h"
#include "database/engine/document_key.h"
#include "database/engine/pre_open_backup.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database_doubles.h"
#include "log_capture.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::DatabaseFixture;
using testing::sampleKey;

std::unique_ptr<AppDatabase> openDocument(DatabaseFixture& f, const QString& path, bool encrypted,
                                          const QByteArray& key = sampleKey()) {
  return encrypted ? AppDatabase::forEncryptedFile(path, key, f.services()) : AppDatabase::forFile(path, f.services());
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool hasSideFiles(const QString& path) {
  return QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm"));
}

// A closed document holding the setting "kept" = "1".
void writeDocument(DatabaseFixture& f, const QString& path, bool encrypted) {
  auto db = openDocument(f, path, encrypted);
  db->setSetting(QStringLiteral("kept"), QStringLiteral("1")).waitForFinished();
  db->close().waitForFinished();
}

std::optional<QString> settingIn(DatabaseFixture& f, const QString& path, bool encrypted, const QString& key) {
  auto db = openDocument(f, path, encrypted);
  const std::optional<QString> value = db->getSetting(key).result();
  db->close().waitForFinished();
  return value;
}

TEST(DocumentFaults, AWriteAfterTheFileMovedOrWasDeletedFailsAndEarlierCommitsReachTheMovedFile) {
  struct Case {
    const char* name;
    bool encrypted;
    bool deleted;
  };
  for (const Case c : {Case{"renamed", false, false}, Case{"renamed, encrypted", true, false},
                       Case{"deleted", false, true}, Case{"deleted, encrypted", true, true}}) {
    SCOPED_TRACE(c.name);
    DatabaseFixture f;
    const QString path = f.file(QStringLiteral("doc.pvdb"));
    const QString moved = f.file(QStringLiteral("elsewhere.pvdb"));
    auto db = openDocument(f, path, c.encrypted);
    // Committed before the move: it sits in the write-ahead log, not yet in the file.
    db->setSetting(QStringLiteral("before"), QStringLiteral("1")).waitForFinished();
    ASSERT_TRUE(c.deleted ? QFile::remove(path) : QFile::rename(path, moved));

    auto lost = db->setSetting(QStringLiteral("after"), QStringLiteral("2"));
    EXPECT_THROW(lost.waitForFinished(), DocumentMovedError);
    auto inTransaction = db->transaction<void>(
        [&db](TransactionContext& tx) { db->setSetting(tx, QStringLiteral("after"), QStringLiteral("3")); });
    const std::optional<DocumentMovedError> error = pv::testing::thrownBy<DocumentMovedError>([&] {
      inTransaction.waitForFinished();
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(),
                 "The document file was moved or deleted while it was open, so this change was not saved; what is "
                 "open can still be saved as a copy.");
    // What the connection holds stays readable, and a copy can be made from it.
    EXPECT_EQ(db->getSetting(QStringLiteral("before")).result(), std::optional<QString>(QStringLiteral("1")));
    EXPECT_EQ(db->getSetting(QStringLiteral("after")).result(), std::nullopt);
    if (!c.encrypted) {
      const QString copy = f.file(QStringLiteral("copy.pvdb"));
      db->run<void>([&copy](Connection& connection) {
          Statement vacuum = connection.prepare("VACUUM INTO ?;");
          vacuum.bind(1, copy);
          (void)vacuum.step();
        }).waitForFinished();
      EXPECT_EQ(settingIn(f, copy, false, QStringLiteral("before")), std::optional<QString>(QStringLiteral("1")));
    }
    db->close().waitForFinished();

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(hasSideFiles(path));
    if (!c.deleted) {
      EXPECT_FALSE(hasSideFiles(moved));
      EXPECT_EQ(settingIn(f, moved, c.encrypted, QStringLiteral("before")), std::optional<QString>(QStringLiteral("1")));
      EXPECT_EQ(settingIn(f, moved, c.encrypted, QStringLiteral("after")), std::nullopt);
    }
  }
}

TEST(DocumentFaults, AWriteWaitsForAnotherConnectionsShortWriteInsteadOfFailing) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("doc.pvdb"));
  writeDocument(f, path, false);

  // Another connection holds the write lock for a moment.
  std::mutex mutex;
  std::condition_variable locked;
  bool holding = false;
  std::thread other([&] {
    Connection connection = Connection::open(path);
    connection.execute("BEGIN IMMEDIATE;");
    connection.execute("INSERT INTO settings (key, value) VALUES ('other', 'x');");
    {
      const std::lock_guard lock(mutex);
      holding = true;
    }
    locked.notify_one();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    connection.execute("COMMIT;");
  });
  {
    std::unique_lock lock(mutex);
    locked.wait(lock, [&] { return holding; });
  }
  auto db = openDocument(f, path, false);
  auto write = db->setSetting(QStringLiteral("mine"), QStringLiteral("y"));
  EXPECT_NO_THROW(write.waitForFinished());
  other.join();
  EXPECT_EQ(db->getSetting(QStringLiteral("other")).result(), std::optional<QString>(QStringLiteral("x")));
  db->close().waitForFinished();
  EXPECT_EQ(settingIn(f, path, false, QStringLiteral("mine")), std::optional<QString>(QStringLiteral("y")));
}

TEST(DocumentFaults, TwoConnectionsWritingAtOnceLoseNoWrite) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("doc.pvdb"));
  writeDocument(f, path, true);
  auto first = openDocument(f, path, true);
  auto second = openDocument(f, path, true);
  constexpr int kWrites = 60;
  std::vector<QFuture<void>> writes;
  for (int i = 0; i < kWrites; ++i) {
    writes.push_back(first->transaction<void>([&first, i](TransactionContext& tx) {
      first->setSetting(tx, QStringLiteral("first.%1").arg(i), QStringLiteral("1"));
    }));
    writes.push_back(second->setSetting(QStringLiteral("second.%1").arg(i), QStringLiteral("2")));
  }
  for (QFuture<void>& write : writes) EXPECT_NO_THROW(write.waitForFinished());
  const qint64 count = first->run<qint64>([](Connection& connection) {
                          Statement s = connection.prepare(
                              "SELECT count(*) FROM settings WHERE key LIKE 'first.%' OR key LIKE 'second.%';");
                          (void)s.step();
                          return s.row().integer(0);
                        }).result();
  EXPECT_EQ(count, 2 * kWrites);
  first->close().waitForFinished();
  second->close().waitForFinished();
}

// The write bits of the mode, as stored (QFile::permissions also answers
// what this process may do, which for root is anything).
unsigned writeBitsOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return ~0U;
  return status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

// Restores the mode of a file or folder when the test ends, so the
// temporary folder can be removed whoever runs the tests.
class ScopedMode {
 public:
  ScopedMode(QString path, QFile::Permissions mode) : path_(std::move(path)), saved_(QFile::permissions(path_)) {
    QFile::setPermissions(path_, mode);
  }
  ~ScopedMode() { QFile::setPermissions(path_, saved_); }
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

 private:
  QString path_;
  QFile::Permissions saved_;
};

TEST(DocumentFaults, AReadOnlyFileOrFolderIsRefusedAtOpenAndLeftAsItWas) {
  constexpr QFile::Permissions kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  constexpr QFile::Permissions kReadOnlyFolder = kReadOnlyFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  struct Case {
    const char* name;
    bool fileExists;
    bool folderReadOnly;
    DocumentReadOnlyError::What refused;
  };
  for (const Case c : {Case{"file", true, false, DocumentReadOnlyError::What::file},
                       Case{"folder", true, true, DocumentReadOnlyError::What::folder},
                       Case{"new file in a read-only folder", false, true, DocumentReadOnlyError::What::folder}}) {
    SCOPED_TRACE(c.name);
    DatabaseFixture f;
    const QString folder = f.file(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("doc.pvdb"));
    if (c.fileExists) writeDocument(f, path, false);
    ASSERT_FALSE(hasSideFiles(path));
    const QByteArray before = bytesOf(path);
    {
      const ScopedMode mode(c.folderReadOnly ? folder : path, c.folderReadOnly ? kReadOnlyFolder : kReadOnlyFile);
      ASSERT_EQ(writeBitsOf(c.folderReadOnly ? folder : path), 0U);
      auto db = AppDatabase::forFile(path, f.services());
      const std::optional<DocumentReadOnlyError> error = pv::testing::thrownBy<DocumentReadOnlyError>([&] {
        (void)db->getSetting(QStringLiteral("kept")).result();
      });
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->readOnly(), c.refused);
      const std::string expected =
          c.refused == DocumentReadOnlyError::What::file
              ? "The document file \"" + path.toStdString() + "\" is read-only, so it cannot be opened for editing."
              : "The folder \"" + folder.toStdString() +
                    "\" that holds the document is read-only, so the document cannot be opened for editing.";
      EXPECT_EQ(error->what(), expected);
      db->close().waitForFinished();
      EXPECT_EQ(bytesOf(path), before);
      EXPECT_EQ(QFileInfo::exists(path), c.fileExists);
      EXPECT_FALSE(hasSideFiles(path));
      EXPECT_TRUE(f.backups.calls().empty());
    }
    // Once the permissions are mended the document opens and takes writes.
    auto db = AppDatabase::forFile(path, f.services());
    EXPECT_NO_THROW(db->setSetting(QStringLiteral("mended"), QStringLiteral("1")).waitForFinished());
    db->close().waitForFinished();
  }
}

// Overwrites the start of the `page`th page (from 1) with bytes that no
// page holds.
void damagePage(const QString& path, qint64 page, qint64 pageSize) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek((page - 1) * pageSize + (page == 1 ? 100 : 0)));
  file.write(QByteArray(24, '\x5a'));
}

TEST(DocumentFaults, EveryDamagedPageIsToldAsADamagedDocumentAndTheFileIsLeftAsItWas) {
  constexpr qint64 kPageSize = 4096;  // SQLite's and SQLCipher's default
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    DatabaseFixture f;
    const QString pristine = f.file(QStringLiteral("pristine.pvdb"));
    {
      auto db = openDocument(f, pristine, encrypted);
      // A long value runs over a chain of overflow pages.
      db->setSetting(QStringLiteral("long"), QString(40000, QLatin1Char('v'))).waitForFinished();
      db->close().waitForFinished();
    }
    const qint64 pages = QFileInfo(pristine).size() / kPageSize;
    ASSERT_GT(pages, 2);
    int told = 0;
    for (qint64 page = 2; page <= pages; ++page) {
      SCOPED_TRACE(page);
      const QString path = f.file(QStringLiteral("damaged-%1.pvdb").arg(page));
      ASSERT_TRUE(QFile::copy(pristine, path));
      damagePage(path, page, kPageSize);
      const QByteArray damaged = bytesOf(path);
      auto db = openDocument(f, path, encrypted);
      // Reads every table the open does not already read.
      auto read = db->run<void>([](Connection& connection) {
        Statement tables = connection.prepare("SELECT name FROM sqlite_schema WHERE type = 'table';");
        while (tables.step()) {
          Statement rows = connection.prepare(QStringLiteral("SELECT * FROM \"%1\";").arg(tables.row().text(0)));
          while (rows.step()) {
          }
        }
      });
      try {
        read.waitForFinished();
      } catch (const DocumentDamagedError& error) {
        ++told;
        EXPECT_EQ(error.kind(), DocumentDamagedError::Kind::damagedPage);
        EXPECT_STREQ(error.what(), "The document is damaged: part of its file can no longer be read.");
      } catch (const std::exception& error) {
        ADD_FAILURE() << "told as: " << error.what();
      }
      db->close().waitForFinished();
      EXPECT_EQ(bytesOf(path), damaged);
    }
    EXPECT_GT(told, 0);
  }
}

TEST(DocumentFaults, AFileThatCannotBeReadAsADocumentSaysWhyInOneSentence) {
  struct Case {
    const char* name;
    bool encrypted;
    bool garbage;  // else a real document opened with another key
    DocumentDamagedError::Kind kind;
    const char* sentence;
  };
  const char* const notADocument = "The file is not a Loftdesk document, or it is damaged beyond reading.";
  const char* const wrongKey =
      "The document cannot be read: either its key is wrong, or the file is not a Loftdesk document or is damaged.";
  for (const Case c : {Case{"plain garbage", false, true, DocumentDamagedError::Kind::notADocument, notADocument},
                       Case{"encrypted garbage", true, true, DocumentDamagedError::Kind::wrongKeyOrNotADocument,
                            wrongKey},
                       Case{"wrong key", true, false, DocumentDamagedError::Kind::wrongKeyOrNotADocument, wrongKey},
                       Case{"encrypted as plain", false, false, DocumentDamagedError::Kind::notADocument,
                            notADocument}}) {
    SCOPED_TRACE(c.name);
    DatabaseFixture f;
    const QString path = f.file(QStringLiteral("doc.pvdb"));
    if (c.garbage) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(8192, '\x17'));
    } else {
      writeDocument(f, path, true);
    }
    const QByteArray before = bytesOf(path);
    auto db = openDocument(f, path, c.encrypted, QByteArray(32, '\x42'));
    const std::optional<DocumentDamagedError> error = pv::testing::thrownBy<DocumentDamagedError>([&] {
      (void)db->getSetting(QStringLiteral("kept")).result();
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), c.kind);
    EXPECT_STREQ(error->what(), c.sentence);
    EXPECT_EQ(error->primaryCode(), SQLITE_NOTADB);
    db->close().waitForFinished();
    EXPECT_EQ(bytesOf(path), before);
  }
}

TEST(DocumentFaults, AFailedPreOpenBackupIsLoggedInOneLineWithoutPathOrKey) {
  class FailingBackups final : public BackupService {
   public:
    std::optional<QString> snapshotFile(const QString&, const QString&) override { return std::nullopt; }
  };
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("secret-name.pvdb"));
  {
    Connection connection = Connection::open(path);
    connection.execute("CREATE TABLE settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL);");
    connection.execute("PRAGMA user_version = 42;");
  }
  FailingBackups backups;
  {
    const testing::LogCapture log("pv.database.preOpenBackup");
    backupIfMigrationPending(path, nullptr, backups, f.scrub);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("The pre-migration-v42 backup failed; opening without a backup.")});
  }
  {
    const testing::LogCapture log("pv.database.preOpenBackup");
    const auto wrongKey = DocumentKey::fromRaw(sampleKey());
    backupIfMigrationPending(path, wrongKey.get(), backups, f.scrub);
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("No pre-open backup: the schema version could not be read ("))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("secret-name")));
    EXPECT_FALSE(line.contains(QStringLiteral("0001")));
  }
}

}  // namespace
}  // namespace pv
