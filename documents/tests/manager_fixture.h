// A state container with the document manager over a temporary folder:
// the lock on a fake computer, a backup service that copies files, and
// doubles of the probe, the registry and the open steps whose futures a test
// can hold and complete by hand.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/local_day.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/import_stash_scrub.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/seeding.h"
#include "database/testing/test_database.h"
#include "documents/backups/backup_service.h"
#include "documents/documents_state.h"
#include "documents/lock/lock_platform.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/backups/document_backups.h"
#include "documents/manager/interim_services.h"
#include "documents/manager/manager_services.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"
#include "documents/tests/fake_computer.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "app/state/telemetry.h"

namespace pv::testsupport {

// Takes a snapshot by copying the file beside it; counts "on-open" ones.
class CopyingBackupService final : public DocumentBackupService {
 public:
  struct Call {
    QString path;
    QString reason;
  };
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    return snapshotFile(path, reason, [](const std::function<void()>& copy) { copy(); });
  }
  std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                      const SerializeRunner& serialize) override {
    const std::lock_guard lock(mutex_);
    calls_.push_back({path, reason});
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QString copy = path + QStringLiteral(".bk%1").arg(calls_.size());
    serialize([&] { QFile::copy(path, copy); });
    return copy;
  }
  bool hasSnapshotToday(const QString& path) override {
    const std::lock_guard lock(mutex_);
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
      return c.path == path && c.reason == QStringLiteral("on-open");
    });
  }
  void copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments) override {
    DocumentBackups::copyUnit(source, destination, includeAttachments);
  }
  [[nodiscard]] std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// Hands every call to `inner`, but takes no backup of the reasons in
// `refused`; a double changes what it takes by overriding take().
class ForwardingBackups : public DocumentBackupService {
 public:
  explicit ForwardingBackups(std::shared_ptr<DocumentBackupService> inner) : inner_(std::move(inner)) {}
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    return snapshotFile(path, reason, [](const std::function<void()>& copy) { copy(); });
  }
  std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                      const SerializeRunner& serialize) override {
    if (refused.count(reason) != 0) return std::nullopt;
    return take(path, reason, serialize);
  }
  bool hasSnapshotToday(const QString& path) override { return inner_->hasSnapshotToday(path); }
  void copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments) override {
    inner_->copyDocumentUnit(source, destination, includeAttachments);
  }
  void restore(const QString& backupPath, const QString& documentPath) override {
    inner_->restore(backupPath, documentPath);
  }
  bool isSoundDocument(const QString& path, const DocumentKey* key) override {
    return inner_->isSoundDocument(path, key);
  }

  std::set<QString> refused;

 protected:
  virtual std::optional<QString> take(const QString& path, const QString& reason, const SerializeRunner& serialize) {
    return inner_->snapshotFile(path, reason, serialize);
  }

 private:
  std::shared_ptr<DocumentBackupService> inner_;
};

// A promise a test completes by hand.
template <class T>
struct Held {
  std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
  Held() { promise->start(); }
  [[nodiscard]] QFuture<T> future() const { return promise->future(); }
};

// notDue unless a path is held.
class HandProbe final : public ImportStashProbe {
 public:
  QFuture<StashProbe> probe(const QString& path, const std::optional<QByteArray>&) override {
    probed.push_back(path);
    if (const auto found = held.find(path); found != held.end()) {
      const QFuture<StashProbe> future = found->second.future();
      held.erase(found);
      return future;
    }
    return QtFuture::makeReadyFuture(StashProbe::notDue);
  }
  std::vector<QString> probed;
  std::map<QString, Held<StashProbe>> held;
};

// The settings registry; the next read can be held.
class HandRegistry final : public DocumentRegistry {
 public:
  QFuture<std::optional<QString>> readLocalDocumentUid(AppDatabase& db) override {
    if (holdNextRead) {
      holdNextRead = false;
      return heldRead.future();
    }
    return settings_.readLocalDocumentUid(db);
  }
  QFuture<void> clearLocalDocumentUid(AppDatabase& db) override { return settings_.clearLocalDocumentUid(db); }
  QFuture<void> clearFileSide(AppDatabase&, const QString& uid) override {
    clearedFileSides.push_back(uid);
    return QtFuture::makeReadyFuture();
  }
  bool holdNextRead = false;
  Held<std::optional<QString>> heldRead;
  std::vector<QString> clearedFileSides;

 private:
  SettingsDocumentRegistry settings_;
};

// Records the steps; the next report of corrections can be held.
class HandOpenSteps final : public DocumentOpenSteps {
 public:
  QFuture<void> reportOpenCorrections(AppDatabase&, const OpenStepsHost&) override {
    if (holdNextReport) {
      holdNextReport = false;
      return heldReport.future();
    }
    return QtFuture::makeReadyFuture();
  }
  void scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host,
                          const std::optional<QString>& postponed) override {
    scrubbed.push_back({host.documentPath, postponed});
    db->gates().importStashCleanupFinished();
  }
  QFuture<void> checkPendingAudit(const std::shared_ptr<AppDatabase>&, const OpenStepsHost&) override {
    ++audits;
    return QtFuture::makeReadyFuture();
  }
  bool holdNextReport = false;
  Held<void> heldReport;
  std::vector<std::pair<QString, std::optional<QString>>> scrubbed;
  int audits = 0;
};

class RecordingCrashReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions&) override { ++errors; }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString& code, const TelemetryParams& data) override { anomalies.push_back({code, data}); }
  int errors = 0;
  std::vector<std::pair<QString, TelemetryParams>> anomalies;
};

inline const QString kOurMachine = QStringLiteral("00112233aabbccdd");

class ManagerFixture : public ::testing::Test {
 protected:
  ManagerFixture() {
    support_ = folder_.filePath(QStringLiteral("support"));
    if (dir_.isValid()) {
      QDir().mkpath(support_);
      QFile id(QDir(support_).filePath(QStringLiteral(".pv_machine_id")));
      if (id.open(QIODevice::WriteOnly)) id.write(kOurMachine.toUtf8());
    }
    services_->clock = std::make_shared<SystemClock>();
    services_->backups = backups_;
    services_->importStashScrub = std::make_shared<NoImportStashScrub>();
    services_->clientDefaults = std::make_shared<testing::FakeClientDefaults>();
    services_->computerClock = std::make_shared<ZoneComputerClock>(QTimeZone("UTC"));
    services_->stashProbe = probe_;
    services_->registry = registry_;
    services_->openSteps = steps_;
  }

  ~ManagerFixture() override {
    container_.reset();
    // Every database of the manager holds the services until it has closed
    // and gone, which the event loop finishes: nothing is left queued when
    // the application goes.
    eventually([this] { return services_.use_count() == 1; });
    ::operator delete(ended_);
    // Closing databases may still touch their files for a moment. A folder
    // that was never made has an empty path, which is the working folder.
    dir_.setAutoRemove(false);
    if (dir_.isValid()) eventually([this] { return QDir(dir_.path()).removeRecursively(); });
  }

  // On a full disk, say, the temporary folder is not made: the case stops
  // before it writes anywhere.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()) << "no temporary folder: " << dir_.errorString().toStdString(); }

  [[nodiscard]] std::vector<Override> overrides() {
    const QString support = support_;
    const auto services = services_;
    const auto reporter = reporter_;
    const auto computer = computer_;
    return {
        Override::of(applicationSupportDirectoryProvider,
                     ComputedProvider<QString>(QStringLiteral("support"), [support](Ref&) { return support; })),
        Override::of(lockPlatformProvider, ComputedProvider<std::shared_ptr<const LockPlatform>>(
                                               QStringLiteral("platform"),
                                               [computer](Ref&) {
                                                 return std::make_shared<const LockPlatform>(fakePlatform(computer));
                                               })),
        Override::of(documentManagerServicesProvider,
                     ComputedProvider<std::shared_ptr<DocumentManagerServices>>(
                         QStringLiteral("services"), [services](Ref&) { return services; })),
        Override::of(crashReporterProvider,
                     ComputedProvider<std::shared_ptr<CrashReporter>>(
                         QStringLiteral("reporter"),
                         [reporter](Ref&) -> std::shared_ptr<CrashReporter> { return reporter; })),
        documentManagerOverride(),
    };
  }

  // Makes the manager and lets the default document's chain finish.
  DocumentManager& start() {
    container_ = std::make_unique<StateContainer>(overrides());
    DocumentManager& made = documentManagerOf(*container_);
    wait(made.defaultDocumentChain());
    return made;
  }
  // Ends the container but keeps its storage, filled with a pattern: a later
  // use of it faults at once instead of reading whatever lies there.
  void endContainerInPlace() {
    ended_ = container_.release();
    ended_->~StateContainer();
    auto* const bytes = reinterpret_cast<volatile unsigned char*>(ended_);
    for (std::size_t i = 0; i < sizeof(StateContainer); ++i) bytes[i] = 0xA5;
  }
  [[nodiscard]] DocumentManager& manager() { return documentManagerOf(*container_); }
  [[nodiscard]] DocumentSession session() { return container_->read(documentManagerProvider); }

  // Runs the event loop until the future finishes; its failure, if any.
  // A future still running after a minute fails the test instead of
  // holding it.
  template <class T>
  static std::exception_ptr wait(QFuture<T> future) {
    QElapsedTimer waited;
    waited.start();
    while (!future.isFinished()) {
      if (waited.elapsed() > 60'000) {
        ADD_FAILURE() << "a future did not finish within a minute";
        return std::make_exception_ptr(std::runtime_error("timed out"));
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    try {
      future.waitForFinished();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  // For work that finishes on other threads: runs the event loop until
  // `done` holds, at most 10 s.
  template <class Predicate>
  static void eventually(Predicate done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // What a failure says, for an assertion's message; empty for none.
  static std::string failureText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "a failure that is not a std::exception";
    }
  }

  template <class E>
  static bool failedWith(const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E&) {
      return true;
    } catch (...) {
    }
    return false;
  }

  [[nodiscard]] QString file(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
  [[nodiscard]] std::vector<DocumentMeta> recents() {
    return container_->read(recentDocumentsStoreProvider)->readRecentDocuments().result();
  }
  [[nodiscard]] QString defaultPath() const {
    return QDir(support_).filePath(QStringLiteral("Pennyvane/pennyvane.db"));
  }

  [[nodiscard]] DatabaseServices databaseServices() const {
    return DatabaseServices{*services_->clock, *services_->backups, *services_->importStashScrub,
                            *services_->clientDefaults, *services_->computerClock};
  }
  // A seeded plain document with one setting, made outside the manager.
  void makeDocument(const QString& path, const QString& marker = QStringLiteral("made")) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, databaseServices());
    ASSERT_EQ(failureText(wait(ensureSeeded(*db))), "");
    ASSERT_EQ(failureText(wait(db->setSetting(QStringLiteral("test.marker"), marker))), "");
    wait(db->close());
  }
  // A seeded document sealed under `key`, with one setting and a key-slot
  // sidecar, made outside the manager.
  void makeSealedDocument(const QString& path, const QByteArray& key, const QString& marker = QStringLiteral("made")) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forEncryptedFile(path, key, databaseServices());
    ASSERT_EQ(failureText(wait(ensureSeeded(*db))), "");
    ASSERT_EQ(failureText(wait(db->setSetting(QStringLiteral("test.marker"), marker))), "");
    wait(db->close());
    QFile sidecar(DocumentBackupService::sidecarPath(path));
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write("slots");
  }
  // Runs `sql` on a plain document outside the manager.
  void execOn(const QString& path, const QString& sql) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, databaseServices());
    ASSERT_EQ(failureText(wait(db->run<void>([sql](Connection& connection) { connection.execute(sql); }))), "");
    wait(db->close());
  }
  void setSettingOf(const QString& path, const QString& key, const QString& value) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, databaseServices());
    ASSERT_EQ(failureText(wait(db->setSetting(key, value))), "");
    wait(db->close());
  }
  [[nodiscard]] std::optional<QString> settingOf(const QString& path, const QString& key) {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(path, databaseServices());
    QFuture<std::optional<QString>> read = db->getSetting(key);
    wait(read);
    wait(db->close());
    return read.result();
  }
  // The pid of the lock row; none without one.
  [[nodiscard]] static std::optional<qint64> lockPid(const QString& path) {
    Connection connection = Connection::open(path, Connection::OpenMode::readOnly);
    connection.execute("PRAGMA busy_timeout=5000");
    Statement table = connection.prepare("SELECT 1 FROM sqlite_master WHERE name = '_pv_document_lock'");
    if (!table.step()) return std::nullopt;
    Statement statement = connection.prepare("SELECT pid FROM _pv_document_lock WHERE id = 0");
    if (!statement.step()) return std::nullopt;
    return statement.row().integer(0);
  }

  QTemporaryDir dir_;
  QDir folder_{dir_.path()};
  QString support_;
  std::shared_ptr<FakeComputer> computer_ = std::make_shared<FakeComputer>();
  std::shared_ptr<CopyingBackupService> backups_ = std::make_shared<CopyingBackupService>();
  std::shared_ptr<HandProbe> probe_ = std::make_shared<HandProbe>();
  std::shared_ptr<HandRegistry> registry_ = std::make_shared<HandRegistry>();
  std::shared_ptr<HandOpenSteps> steps_ = std::make_shared<HandOpenSteps>();
  std::shared_ptr<RecordingCrashReporter> reporter_ = std::make_shared<RecordingCrashReporter>();
  std::shared_ptr<DocumentManagerServices> services_ = std::make_shared<DocumentManagerServices>();
  std::unique_ptr<StateContainer> container_;
  StateContainer* ended_ = nullptr;  // storage of a container ended in place
};

}  // namespace pv::testsupport
