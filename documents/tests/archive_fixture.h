// A source document in a temporary folder with the archive writer's
// services around it: the lock on a fake computer, a copy of the document
// unit and a file layer that can both be told to fail at their n-th
// operation, and helpers to read what a file holds.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <ostream>

#include "core/clock.h"
#include "core/local_day.h"
#include "core/outside_errors.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/seeding.h"
#include "database/schema/converters.h"
#include "database/testing/test_database.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_writer.h"
#include "documents/backups/document_backups.h"
#include "documents/lock/document_lock.h"
#include "documents/lock/machine_identifier.h"
#include "documents/tests/test_files.h"
#include "documents/manager/interim_services.h"
#include "documents/manager/wiped_key.h"
#include "documents/tests/fake_computer.h"
#include "app/preferences/atomic_write.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace pv::testsupport {

// The n-th counted operation fails (0: none does).
struct ArchiveFaultPlan {
  int failAt = 0;
  int seen = 0;
  bool fired = false;
  void next(const char* what, const QString& path) {
    if (failAt > 0 && ++seen == failAt) {
      fired = true;
      throw FileSystemException(std::string("injected failure: ") + what, path);
    }
  }
};

class FailingArchiveFiles final : public ArchiveFiles {
 public:
  explicit FailingArchiveFiles(std::shared_ptr<ArchiveFaultPlan> plan) : plan_(std::move(plan)) {}
  void makeFolder(const QString& path) override {
    plan_->next("folder", path);
    ArchiveFiles::makeFolder(path);
  }
  void copy(const QString& from, const QString& to) override {
    plan_->next("copy", to);
    ArchiveFiles::copy(from, to);
  }
  void rename(const QString& from, const QString& to) override {
    plan_->next("rename", from);
    ArchiveFiles::rename(from, to);
  }
  void remove(const QString& path) override {
    plan_->next("remove", path);
    ArchiveFiles::remove(path);
  }

 private:
  std::shared_ptr<ArchiveFaultPlan> plan_;
};

// The document copy of the backup service, with a fault before, between and
// after its two files.
class FailingUnitCopy final : public DocumentBackupService {
 public:
  explicit FailingUnitCopy(std::shared_ptr<ArchiveFaultPlan> plan) : plan_(std::move(plan)) {}
  std::optional<QString> snapshotFile(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> snapshotFile(const QString&, const QString&, const SerializeRunner&) override {
    return std::nullopt;
  }
  bool hasSnapshotToday(const QString&) override { return false; }
  void copyDocumentUnit(const QString& source, const QString& destination, bool) override {
    plan_->next("document copy", destination);
    DocumentBackups::copyDocument(source, destination);
    plan_->next("sidecar copy", destination);
    if (QFileInfo::exists(sidecarPath(source))) {
      DocumentBackups::copyFileAtomic(sidecarPath(source), sidecarPath(destination));
    }
    plan_->next("after the unit", destination);
  }

 private:
  std::shared_ptr<ArchiveFaultPlan> plan_;
};

class NoDatabaseBackups final : public BackupService {
 public:
  std::optional<QString> snapshotFile(const QString&, const QString&) override { return std::nullopt; }
};

// One column of every row a query gives, as text; `fileKey` for an
// encrypted file.
inline std::vector<QString> column(const QString& file, const QString& sql,
                                   const std::optional<QByteArray>& fileKey = std::nullopt) {
  std::vector<QString> values;
  // Read-write, so that closing removes the log files again.
  Connection connection = Connection::open(file, Connection::OpenMode::readWrite);
  if (fileKey) {
    connection.execute(QStringLiteral("PRAGMA key = \"x'%1'\";").arg(QString::fromLatin1(fileKey->toHex())));
  }
  Statement statement = connection.prepare(sql);
  while (statement.step()) {
    const ResultRow row = statement.row();
    values.push_back(row.isNull(0) ? QStringLiteral("NULL") : row.text(0));
  }
  return values;
}

// Every file below `folder` (hidden ones too) with its bytes.
inline std::map<QString, QByteArray> filesBelow(const QString& folder) {
  std::map<QString, QByteArray> found;
  QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    QFile read(file);
    found[QDir(folder).relativeFilePath(file)] = read.open(QIODevice::ReadOnly) ? read.readAll() : "<unreadable>";
  }
  return found;
}

inline std::vector<QString> fileNamesBelow(const QString& folder) {
  std::vector<QString> names;
  for (const auto& [name, bytes] : filesBelow(folder)) names.push_back(name);
  return names;
}

inline const QByteArray kArchiveKey(32, '\x3c');
// The day the archive tests archive up to.
inline const QDate kArchiveCutOff(2024, 12, 31);
// A day before the cut-off and one after it, as stored.
inline const qint64 kEarly = CalendarDayConverter::bound(QDate(2024, 6, 1));
inline const qint64 kLate = CalendarDayConverter::bound(QDate(2025, 2, 1));

class ArchiveFixture : public ::testing::Test {
 protected:
  ArchiveFixture() {
    QDir().mkpath(support_);
    QFile id(QDir(support_).filePath(QStringLiteral(".pv_machine_id")));
    if (id.open(QIODevice::WriteOnly)) id.write("00112233aabbccdd");
  }
  ~ArchiveFixture() override {
    if (source) wait(source->close());
  }

  // Runs the event loop until the future finishes; its failure, if any.
  template <class T>
  static std::exception_ptr wait(QFuture<T> future) {
    QDeadlineTimer deadline(60'000);
    while (!future.isFinished()) {
      if (deadline.hasExpired()) {
        ADD_FAILURE() << "a future did not finish within a minute";
        return std::make_exception_ptr(std::runtime_error("timed out"));
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    try {
      future.waitForFinished();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  template <class T>
  static T result(QFuture<T> future) {
    if (const std::exception_ptr error = wait(future)) std::rethrow_exception(error);
    return future.result();
  }
  // The reason of an ArchiveFailure; "<none>" without a failure.
  static QString reasonOf(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("<none>");
    try {
      std::rethrow_exception(error);
    } catch (const ArchiveFailure& failure) {
      return failure.reason();
    } catch (const std::exception& other) {
      return QStringLiteral("not an ArchiveFailure: ") + QString::fromUtf8(other.what());
    }
  }

  [[nodiscard]] QString path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
  [[nodiscard]] QString path(const char* relative) const { return path(QString::fromUtf8(relative)); }

  [[nodiscard]] DatabaseServices databaseServices() { return {clock_, dbBackups_, scrub_, defaults_, zone_}; }

  // A seeded source document at "Home.pvdb", encrypted with kArchiveKey
  // when asked (its sidecar is any bytes: the writer only copies it).
  void openSource(bool encrypted = false) {
    sourcePath = path("Home.pvdb");
    if (encrypted) {
      key = std::make_shared<WipedKey>(kArchiveKey);
      source = AppDatabase::forEncryptedFile(sourcePath, kArchiveKey, databaseServices());
      QFile sidecar(DocumentBackupService::sidecarPath(sourcePath));
      ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
      sidecar.write("the key slots");
    } else {
      source = AppDatabase::forFile(sourcePath, databaseServices());
    }
    ASSERT_EQ(wait(ensureSeeded(*source)), nullptr);
  }
  void exec(const QString& sql) {
    ASSERT_EQ(wait(source->run<void>([sql](Connection& connection) { connection.execute(sql); })), nullptr);
  }

  [[nodiscard]] ArchiveServices services() { return {unitCopy_, lock_, files_, databases_}; }
  [[nodiscard]] QFuture<ArchiveWritten> archiveTo(const QString& target, QDate cutOff) {
    return writeArchive(services(), target, key, source, sourcePath, cutOff);
  }

  [[nodiscard]] std::vector<QString> ids(const QString& file, const char* table) const {
    return column(file, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(QLatin1StringView(table)));
  }

  QTemporaryDir dir_;
  QString support_ = QDir(dir_.path()).filePath(QStringLiteral("support"));
  SystemClock clock_;
  NoDatabaseBackups dbBackups_;
  NoImportStashScrub scrub_;
  testing::FakeClientDefaults defaults_;
  ZoneComputerClock zone_{QTimeZone("UTC")};
  std::shared_ptr<DatabaseServices> databases_ = std::make_shared<DatabaseServices>(databaseServices());
  std::shared_ptr<FakeComputer> computer_ = std::make_shared<FakeComputer>();
  std::shared_ptr<DocumentLock> lock_ = std::make_shared<DocumentLock>(
      fakePlatform(computer_), std::make_shared<MachineIdentifier>(support_, std::make_shared<AtomicFileWriter>()));
  std::shared_ptr<ArchiveFaultPlan> faults_ = std::make_shared<ArchiveFaultPlan>();
  std::shared_ptr<FailingUnitCopy> unitCopy_ = std::make_shared<FailingUnitCopy>(faults_);
  std::shared_ptr<FailingArchiveFiles> files_ = std::make_shared<FailingArchiveFiles>(faults_);

  QString sourcePath;
  std::shared_ptr<const WipedKey> key;
  std::shared_ptr<AppDatabase> source;
};

}  // namespace pv::testsupport
