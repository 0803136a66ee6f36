// What a refused open tells the user for each kind of bad file, and that a
// refusal leaves nothing beside the file.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>

#include "app/state/state_container.h"
#include "core/resilience.h"
#include "database/engine/database_error.h"
#include "documents/backups/backups_state.h"
#include "documents/commands/document_commands.h"
#include "documents/manager/document_exceptions.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

const QByteArray kKey(32, '\x5a');

// Restores the mode when the case ends; tests run as root, which ignores
// modes, so the refusal reads the mode bits themselves.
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

constexpr QFile::Permissions kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kReadOnlyFolder = kReadOnlyFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

QStringList besideFiles(const QString& path) {
  const QFileInfo info(path);
  return QDir(info.absolutePath())
      .entryList({info.fileName() + QStringLiteral("-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

class OpenFaultsTest : public testsupport::ManagerFixture {
 protected:
  // The text an open of `path` ends with, empty when it opened.
  QString refusalOf(const QString& path, std::optional<QByteArray> key) {
    OpenOptions options;
    options.documentKey = std::move(key);
    const std::exception_ptr error = wait(manager().openDocument(path, std::move(options)));
    return error ? describeOpenFailure(error, QStringLiteral("open this document")) : QString();
  }

  static QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void truncate(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), size);
    ASSERT_TRUE(file.resize(size));
  }
};

TEST_F(OpenFaultsTest, ATruncatedDocumentIsToldDamagedAndLeftAsItWas) {
  DocumentManager& manager = start();
  const QString damaged = QStringLiteral("The document is damaged: part of its file can no longer be read.");
  const QString unreadable = QStringLiteral(
      "The document cannot be read: either its key is wrong, or the file is not a Loftdesk document or is damaged.");
  struct Cut {
    const char* name;
    qint64 size;  // bytes kept; negative: that many fewer than the file has
    QString encrypted;  // a plain document is told damaged at every cut
  };
  const Cut cuts[] = {
      {"inside the header", 60, unreadable},
      {"inside the first page", 1000, unreadable},
      {"at the end of the first page", 4096, damaged},
      {"inside the second page", 4096 + 17, damaged},
      {"a page short", -4096, damaged},
  };
  int n = 0;
  for (const bool encrypted : {false, true}) {
    for (const Cut& c : cuts) {
      SCOPED_TRACE(std::string(encrypted ? "encrypted, " : "plain, ") + c.name);
      const QString path = file(QStringLiteral("cut%1.pvdb").arg(++n).toLatin1().constData());
      if (encrypted) {
        makeSealedDocument(path, kKey);
      } else {
        makeDocument(path);
      }
      truncate(path, c.size >= 0 ? c.size : QFileInfo(path).size() + c.size);
      const QByteArray before = bytesOf(path);
      const QString told = refusalOf(path, encrypted ? std::optional(kKey) : std::nullopt);
      EXPECT_EQ(told, encrypted ? c.encrypted : damaged);
      if (!encrypted) {
        // Opened from a command, the refusal is offered as damaged with the same sentence.
        std::vector<std::pair<QString, QString>> offered;
        OpenCallbacks callbacks;
        callbacks.onDamaged = [&](const QString& at, const QString& text) { offered.emplace_back(at, text); };
        ASSERT_EQ(wait(openExistingDocument(manager, path, callbacks)), nullptr);
        EXPECT_EQ(offered, (std::vector<std::pair<QString, QString>>{{path, told}}));
      }
      EXPECT_TRUE(session().path.isEmpty());
      eventually([&] { return besideFiles(path).isEmpty(); });
      EXPECT_EQ(besideFiles(path), QStringList());
      EXPECT_EQ(bytesOf(path), before);
    }
  }
}

TEST_F(OpenFaultsTest, AFileThatCannotBeWrittenIsNamedAndLeftAsItWas) {
  start();
  struct Case {
    const char* name;
    bool folderReadOnly;
    QFile::Permissions mode;
  };
  const Case cases[] = {{"read-only file", false, kReadOnlyFile}, {"read-only folder", true, kReadOnlyFolder}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One folder per case: a closed document's lock release may still land.
    const QString folder = file(QStringLiteral("docs%1").arg(++n).toLatin1().constData());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("doc.pvdb"));
    makeDocument(path);
    const QString text =
        c.folderReadOnly
            ? QStringLiteral("The folder \"%1\" that holds the document is read-only, so the document cannot be "
                             "opened for editing.")
                  .arg(folder)
            : QStringLiteral("The document file \"%1\" is read-only, so it cannot be opened for editing.").arg(path);
    {
      const ScopedMode mode(c.folderReadOnly ? folder : path, c.mode);
      EXPECT_EQ(refusalOf(path, std::nullopt), text);
      EXPECT_EQ(besideFiles(path), QStringList());
      EXPECT_TRUE(session().path.isEmpty());
    }
    // Made writable again, it opens.
    EXPECT_EQ(refusalOf(path, std::nullopt), QString());
    EXPECT_EQ(session().path, path);
    ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  }
}

TEST_F(OpenFaultsTest, AFolderInTheDocumentsPlaceIsNotOpened) {
  start();
  const QString path = file("folder.pvdb");
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_EQ(refusalOf(path, std::nullopt),
            QStringLiteral("\"%1\" is a folder, not a document file, so it cannot be opened.").arg(path));
  EXPECT_TRUE(session().path.isEmpty());
}

TEST_F(OpenFaultsTest, AnEmptyFileIsToldEmptyWithOrWithoutKeySlotsUnlessItIsStartedAsNew) {
  DocumentManager& manager = start();
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "with key slots" : "plain");
    const QString path = file(sealed ? "empty-sealed.pvdb" : "empty.pvdb");
    const QString keySlots = DocumentBackupService::sidecarPath(path);
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    if (sealed) {
      QFile sidecar(keySlots);
      ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
      sidecar.write("slots");
    }
    std::vector<QString> empty, errors, passwords;
    OpenCallbacks told;
    told.onError = [&](const QString& text) { errors.push_back(text); };
    told.onNeedsPassword = [&](const QString& at) { passwords.push_back(at); };
    told.onEmpty = [&](const QString& at) { empty.push_back(at); };
    ASSERT_EQ(wait(openExistingDocument(manager, path, told)), nullptr);
    EXPECT_EQ(empty, std::vector<QString>{path});
    told.onEmpty = nullptr;
    ASSERT_EQ(wait(openExistingDocument(manager, path, told)), nullptr);
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral(
                          "This document is empty: its file holds nothing. It can be started as a new document, or "
                          "its latest backup restored.")});
    EXPECT_TRUE(passwords.empty());
    // A key does not open it either: no new ledger is made under the old slots.
    OpenOptions keyed;
    keyed.documentKey = kKey;
    EXPECT_TRUE(failedWith<DocumentEmptyException>(wait(manager.openDocument(path, keyed))));
    EXPECT_TRUE(session().path.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(besideFiles(path), QStringList());
    EXPECT_EQ(QFileInfo::exists(keySlots), sealed);

    // Started as new, it is a new plain ledger: old key slots do not stay
    // beside it to claim it.
    ASSERT_EQ(wait(manager.newDocument(path)), nullptr);
    EXPECT_EQ(session().path, path);
    EXPECT_FALSE(QFileInfo::exists(keySlots));
    ASSERT_EQ(wait(manager.closeDocument()), nullptr);
    EXPECT_EQ(settingOf(path, QStringLiteral("test.marker")), std::nullopt);
    EXPECT_EQ(wait(manager.openDocument(path)), nullptr);
    ASSERT_EQ(wait(manager.closeDocument()), nullptr);
  }
}

TEST_F(OpenFaultsTest, ADamagedBackupIsNotPutInPlaceOfADamagedDocument) {
  DocumentManager& manager = start();
  DocumentBackups& backups = *container_->read(backupServiceProvider);
  const QString path = file("both.pvdb");
  makeDocument(path);
  const std::optional<QString> backup = backups.snapshotFile(path, QStringLiteral("manual"));
  ASSERT_TRUE(backup.has_value());
  truncate(*backup, 4096 + 17);
  truncate(path, 4096);
  const QByteArray before = bytesOf(path);
  std::vector<QString> errors;
  OpenCallbacks told;
  told.onError = [&](const QString& text) { errors.push_back(text); };
  ASSERT_EQ(wait(restoreLatestBackup(manager, backups, path, told)), nullptr);
  EXPECT_EQ(errors, std::vector<QString>{
                        QStringLiteral("The latest backup of this document is damaged too, so it was not restored.")});
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_TRUE(session().path.isEmpty());
}

TEST_F(OpenFaultsTest, AnEmptyOrDamagedDocumentTakesBackItsLatestSoundBackup) {
  DocumentManager& manager = start();
  DocumentBackups& backups = *container_->read(backupServiceProvider);
  const QString path = file("kept.pvdb");
  std::vector<QString> errors;
  OpenCallbacks told;
  told.onError = [&](const QString& text) { errors.push_back(text); };

  makeDocument(path, QStringLiteral("before"));
  ASSERT_EQ(wait(restoreLatestBackup(manager, backups, path, told)), nullptr);
  EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("This document has no backup to restore.")});

  ASSERT_TRUE(backups.snapshotFile(path, QStringLiteral("manual")).has_value());
  for (const qint64 size : {qint64{0}, qint64{4096 + 17}}) {
    SCOPED_TRACE(size);
    errors.clear();
    truncate(path, size);
    ASSERT_EQ(wait(restoreLatestBackup(manager, backups, path, told)), nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(session().path, path);
    ASSERT_EQ(wait(manager.closeDocument()), nullptr);
    EXPECT_EQ(settingOf(path, QStringLiteral("test.marker")), QStringLiteral("before"));
  }
}

// A document on a small file system of its own, filled to the last byte.
class FullDiskTest : public OpenFaultsTest {
 protected:
  void SetUp() override {
    OpenFaultsTest::SetUp();
    if (HasFatalFailure()) return;
    mountPoint_ = file("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint_));
    if (::mount("tmpfs", QFile::encodeName(mountPoint_).constData(), "tmpfs", 0, "size=20m") != 0) {
      GTEST_SKIP() << "a 20 MB tmpfs could not be mounted: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    // Whatever the case did: its files are let go before the file system goes.
    container_.reset();
    eventually([this] { return services_.use_count() == 1; });
    if (mounted_) ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
  }

  // Writes a filler file until the file system has no room left.
  void fill() {
    QFile filler(QDir(mountPoint_).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::Append));
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last partial page too.
    while (filler.write("f", 1) == 1 && filler.flush()) {
    }
  }
  void unfill() { ASSERT_TRUE(QFile::remove(QDir(mountPoint_).filePath(QStringLiteral("filler")))); }
  [[nodiscard]] QStringList filesThere() const {
    return QDir(mountPoint_).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
  }

  QString mountPoint_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, AFullDiskIsToldOnOpenAndOnSaveAndChangesNothing) {
  DocumentManager& manager = start();
  const QString path = QDir(mountPoint_).filePath(QStringLiteral("doc.pvdb"));
  makeDocument(path, QStringLiteral("before"));
  const QString full = QStringLiteral("The disk is full. Free some space on it, then try again.");

  // On open.
  const QStringList before = filesThere();
  const QByteArray bytes = bytesOf(path);
  fill();
  EXPECT_EQ(refusalOf(path, std::nullopt), QStringLiteral("Couldn't open this document. ") + full);
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_EQ(bytesOf(path), bytes);
  EXPECT_EQ(filesThere(), QStringList(before) << QStringLiteral("filler"));
  unfill();

  // On save: a change and a copy.
  ASSERT_EQ(refusalOf(path, std::nullopt), QString());
  fill();
  const std::exception_ptr write =
      wait(session().database->setSetting(QStringLiteral("test.marker"), QString(256 * 1024, QLatin1Char('x'))));
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(classifyFault(write).message(), full);
  const QString copy = QDir(mountPoint_).filePath(QStringLiteral("copy.pvdb"));
  const std::exception_ptr copied = wait(manager.saveAsCopy(copy));
  EXPECT_EQ(describeOpenFailure(copied, QStringLiteral("save a copy")), QStringLiteral("Couldn't save a copy. ") + full);
  EXPECT_EQ(session().path, path);
  // Nothing beside the open document but its own journal files.
  const QStringList whileOpen{QStringLiteral("doc.pvdb"), QStringLiteral("doc.pvdb-shm"), QStringLiteral("doc.pvdb-wal"),
                              QStringLiteral("filler")};
  EXPECT_EQ(filesThere(), whileOpen);
  // An encrypted document is copied byte for byte: that copy is told the same.
  try {
    DocumentBackups::copyFileAtomic(path, copy);
    ADD_FAILURE() << "the copy found room";
  } catch (...) {
    EXPECT_EQ(classifyFault(std::current_exception()).message(), full);
  }
  EXPECT_EQ(filesThere(), whileOpen);
  unfill();
  ASSERT_EQ(wait(manager.closeDocument()), nullptr);
  EXPECT_EQ(settingOf(path, QStringLiteral("test.marker")), QStringLiteral("before"));
}

TEST(DiskFullFaults, AFullDiskIsToldOnOpenAndOnSave) {
  // SQLite answers a write that finds no room with SQLITE_FULL.
  const std::exception_ptr full = databaseFailure(nullptr, SQLITE_FULL, false);
  EXPECT_EQ(classifyFault(full).kind(), FaultKind::diskFull);
  EXPECT_EQ(describeOpenFailure(full, QStringLiteral("open this document")),
            QStringLiteral("Couldn't open this document. The disk is full. Free some space on it, then try again."));
  EXPECT_EQ(classifyFault(full).message(), QStringLiteral("The disk is full. Free some space on it, then try again."));
}

}  // namespace
}  // namespace pv
