#include <gmock/gmock.h>

#include <QThreadPool>

#include <map>
#include <mutex>
#include <set>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/testing/fake_clock.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

class ManagerBackups : public testsupport::ManagerFixture {};

TEST_F(ManagerBackups, EachEntryPointBacksUpTheOpenDocumentWithItsReason) {
  DocumentManager& manager = start();
  const int epoch = container_->read(backupEpochProvider);
  const std::vector<testsupport::CopyingBackupService::Call> before = backups_->calls();

  std::optional<QString> taken;
  auto take = [&](QFuture<std::optional<QString>> backup) {
    QFuture<std::optional<QString>> running = backup;
    if (const std::exception_ptr error = wait(running)) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        FAIL() << e.what();
      }
    }
    taken = running.result();
  };
  take(manager.manualSnapshot());
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(QFileInfo::exists(*taken));
  take(manager.snapshotBeforeImport());
  take(manager.snapshotBeforeArchive());
  take(manager.snapshotBeforeCatchUp(session().database.get()));
  ASSERT_TRUE(taken.has_value());

  std::vector<QString> reasons;
  const std::vector<testsupport::CopyingBackupService::Call> calls = backups_->calls();
  for (std::size_t i = before.size(); i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].path, manager.defaultDocumentPath());
    reasons.push_back(calls[i].reason);
  }
  EXPECT_THAT(reasons, ::testing::ElementsAre(QStringLiteral("manual"), QStringLiteral("pre-import"),
                                              QStringLiteral("pre-archive"), QStringLiteral("pre-catch-up")));
  EXPECT_EQ(container_->read(backupEpochProvider), epoch + 4);

  // After another document opens, the default one's database is not the
  // open one: its catch-up takes nothing, and backups are of the new file.
  const AppDatabase* defaultDatabase = session().database.get();
  ASSERT_EQ(wait(manager.newDocument(file("Budget.pvdb"))), nullptr);
  const std::size_t counted = backups_->calls().size();
  take(manager.snapshotBeforeCatchUp(defaultDatabase));
  EXPECT_FALSE(taken.has_value());
  EXPECT_EQ(backups_->calls().size(), counted);
  take(manager.snapshotBeforeImport());
  ASSERT_EQ(backups_->calls().size(), counted + 1);
  EXPECT_EQ(backups_->calls().back().path, file("Budget.pvdb"));
}

TEST_F(ManagerBackups, ACopyInsideTheDocumentsTransactionIsASoundDocument) {
  SystemClock clock;
  services_->backups = std::make_shared<DocumentBackups>(support_, clock);
  DocumentManager& manager = start();
  QFuture<std::optional<QString>> archive = manager.snapshotBeforeArchive();
  ASSERT_EQ(wait(archive), nullptr);
  ASSERT_TRUE(archive.result().has_value());
  EXPECT_TRUE(archive.result()->contains(QStringLiteral("_pre-archive.pvdb")));
  EXPECT_TRUE(DocumentBackups::quickCheckOk(*archive.result()));
  container_.reset();  // before the clock the service holds goes
}

// A byte copy outside any transaction could be torn by a checkpoint that
// another write sets off while the file is copied.
TEST_F(ManagerBackups, EveryBackupOfTheOpenDocumentIsCopiedInsideItsTransaction) {
  class WhereCopied final : public DocumentBackupService {
   public:
    using DocumentBackupService::snapshotFile;
    std::optional<QString> snapshotFile(const QString& path, const QString&) override { return path; }
    std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                        const SerializeRunner& serialize) override {
      serialize([&] {
        const std::lock_guard lock(mutex);
        onWorker[reason] = database != nullptr && database->onWorkerThread();
      });
      return path;
    }
    bool hasSnapshotToday(const QString&) override { return true; }
    void copyDocumentUnit(const QString&, const QString&, bool) override {}
    std::mutex mutex;
    const AppDatabase* database = nullptr;
    std::map<QString, bool> onWorker;
  };
  auto where = std::make_shared<WhereCopied>();
  services_->backups = where;
  DocumentManager& manager = start();
  where->database = session().database.get();
  for (QFuture<std::optional<QString>> backup :
       {manager.manualSnapshot(), manager.snapshotBeforeImport(), manager.snapshotBeforeArchive(),
        manager.snapshotBeforeCatchUp(session().database.get())}) {
    ASSERT_EQ(wait(backup), nullptr);
  }
  const std::lock_guard lock(where->mutex);
  EXPECT_EQ(where->onWorker, (std::map<QString, bool>{{QStringLiteral("manual"), true},
                                                      {QStringLiteral("pre-archive"), true},
                                                      {QStringLiteral("pre-catch-up"), true},
                                                      {QStringLiteral("pre-import"), true}}));
}

// The backups of the file system on a fake clock that lives as long as the
// service; snapshots of the named reasons are not taken.
class RealBackups final : public testsupport::ForwardingBackups {
 public:
  RealBackups(const QString& support, std::set<QString> failing = {})
      : RealBackups(std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc()), support) {
    refused = std::move(failing);
  }
  [[nodiscard]] std::vector<BackupEntry> list(const QString& path) const { return backups_->list(path); }

 private:
  RealBackups(std::shared_ptr<FakeClock> clock, const QString& support)
      : RealBackups(clock, std::make_shared<DocumentBackups>(support, *clock)) {}
  RealBackups(std::shared_ptr<FakeClock> clock, std::shared_ptr<DocumentBackups> backups)
      : ForwardingBackups(backups), clock_(std::move(clock)), backups_(std::move(backups)) {}

  std::optional<QString> take(const QString& path, const QString& reason, const SerializeRunner& serialize) override {
    clock_->advance(std::chrono::seconds(1));  // one name per backup
    return ForwardingBackups::take(path, reason, serialize);
  }

  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<DocumentBackups> backups_;
};

class ManagerRestore : public testsupport::ManagerFixture {
 protected:
  ManagerRestore() { services_->backups = real_; }
  ~ManagerRestore() override { QThreadPool::globalInstance()->waitForDone(); }

  void useBackups(std::shared_ptr<RealBackups> backups) { services_->backups = real_ = std::move(backups); }
  std::optional<QString> marker() {
    QFuture<std::optional<QString>> read = session().database->getSetting(QStringLiteral("test.marker"));
    EXPECT_EQ(wait(read), nullptr);
    return read.isValid() && read.resultCount() > 0 ? read.result() : std::nullopt;
  }
  void mark(const QString& value) {
    ASSERT_EQ(wait(session().database->setSetting(QStringLiteral("test.marker"), value)), nullptr);
  }
  QString manualBackup() {
    QFuture<std::optional<QString>> taken = manager().manualSnapshot();
    EXPECT_EQ(wait(taken), nullptr);
    return taken.result().value_or(QString());
  }
  std::vector<QString> reasonsOf(const QString& path) const {
    std::vector<QString> reasons;
    for (const BackupEntry& entry : real_->list(path)) reasons.push_back(entry.reason);
    return reasons;
  }

  std::shared_ptr<RealBackups> real_ = std::make_shared<RealBackups>(support_);
};

TEST_F(ManagerRestore, ADocumentIsClosedReplacedAndOpenedAgainAfterItsOwnBackup) {
  DocumentManager& manager = start();
  makeDocument(file("Budget.pvdb"), QStringLiteral("before"));
  ASSERT_EQ(wait(manager.openDocument(file("Budget.pvdb"))), nullptr);
  const QString backup = manualBackup();
  ASSERT_FALSE(backup.isEmpty());
  mark(QStringLiteral("after"));

  std::vector<DocumentSession> seen;
  StateSubscription watching =
      container_->listen(documentManagerProvider, [&](const auto*, const DocumentSession& next) { seen.push_back(next); });
  ASSERT_EQ(wait(manager.restoreFromBackup(backup)), nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].closed);
  EXPECT_TRUE(seen[0].path.isEmpty());
  EXPECT_EQ(session().path, file("Budget.pvdb"));
  EXPECT_FALSE(session().closed);
  EXPECT_EQ(marker(), QStringLiteral("before"));
  EXPECT_EQ(lockPid(file("Budget.pvdb")), testsupport::kOurPid);
  const std::vector<BackupEntry> listed = real_->list(file("Budget.pvdb"));
  ASSERT_EQ(listed.size(), 3u);  // on-open, manual, pre-restore
  EXPECT_EQ(listed.front().reason, QStringLiteral("pre-restore"));
  EXPECT_EQ(settingOf(listed.front().path, QStringLiteral("test.marker")), QStringLiteral("after"));
}

TEST_F(ManagerRestore, TheDefaultDocumentIsPreparedAgainAsTheOpenSession) {
  DocumentManager& manager = start();
  mark(QStringLiteral("before"));
  const QString backup = manualBackup();
  mark(QStringLiteral("after"));
  const std::shared_ptr<AppDatabase> old = session().database;
  std::vector<DocumentSession> seen;
  StateSubscription watching =
      container_->listen(documentManagerProvider, [&](const auto*, const DocumentSession& next) { seen.push_back(next); });
  ASSERT_EQ(wait(manager.restoreFromBackup(backup)), nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].closed);
  EXPECT_EQ(seen[0].database, nullptr) << "nothing reads the file while it is replaced";
  EXPECT_NE(session().database, old);
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_FALSE(session().closed);
  EXPECT_EQ(session().name, QStringLiteral("Pennyvane"));
  EXPECT_EQ(marker(), QStringLiteral("before"));
}

TEST_F(ManagerRestore, RefusalsAndAFailedOwnBackupChangeNothing) {
  QDir().mkpath(file("b"));
  QFile garbage(file("b/garbage.pvdb"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray(4096, '\x01'));
  garbage.close();
  makeSealedDocument(file("b/sealed.pvdb"), QByteArray(32, '\x07'), QStringLiteral("sealed"));
  makeDocument(file("b/sound.pvdb"), QStringLiteral("sound"));
  struct ManagerBackupsCase {
    const char* name;
    const char* backup;
    bool ownBackupFails;
  };
  const ManagerBackupsCase cases[] = {
      {"not a database", "b/garbage.pvdb", false},
      {"encrypted, and no key is open", "b/sealed.pvdb", false},
      {"no pre-restore backup", "b/sound.pvdb", true},
  };
  for (const ManagerBackupsCase& c : cases) {
    SCOPED_TRACE(c.name);
    useBackups(std::make_shared<RealBackups>(
        support_, c.ownBackupFails ? std::set<QString>{QStringLiteral("pre-restore")} : std::set<QString>{}));
    DocumentManager& manager = start();
    const QString document = file("Budget.pvdb");
    QFile::remove(document);
    makeDocument(document, QStringLiteral("kept"));
    ASSERT_EQ(wait(manager.openDocument(document)), nullptr);
    const DocumentSession before = session();
    const std::exception_ptr error = wait(manager.restoreFromBackup(file(c.backup)));
    try {
      ASSERT_TRUE(error);
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      const QString expected = c.ownBackupFails ? "PreRestoreBackupFailedException(" + document + ")"
                                                : "BackupRestoreRefusedException(" + file(c.backup) + ")";
      EXPECT_EQ(e.what(), expected.toStdString());
    }
    EXPECT_EQ(session(), before);
    EXPECT_EQ(marker(), QStringLiteral("kept"));
    EXPECT_THAT(reasonsOf(document), ::testing::Not(::testing::Contains(QStringLiteral("pre-restore"))));
    container_.reset();
  }
}

TEST_F(ManagerRestore, NothingHappensOnceTheOpenDatabaseHasClosed) {
  DocumentManager& manager = start();
  makeDocument(file("Budget.pvdb"), QStringLiteral("before"));
  ASSERT_EQ(wait(manager.openDocument(file("Budget.pvdb"))), nullptr);
  const QString backup = manualBackup();
  mark(QStringLiteral("after"));
  const DocumentSession before = session();
  wait(before.database->close());
  ASSERT_EQ(wait(manager.restoreFromBackup(backup)), nullptr);
  EXPECT_EQ(session(), before);
  EXPECT_EQ(settingOf(file("Budget.pvdb"), QStringLiteral("test.marker")), QStringLiteral("after"));
}

TEST_F(ManagerRestore, AnEncryptedDocumentTakesOnlyBackupsThatOpenWithItsKey) {
  const QByteArray key(32, '\x2a');
  const QString vault = file("Vault.pvdb");
  const QString vaultKeys = DocumentBackupService::sidecarPath(vault);
  makeSealedDocument(vault, key, QStringLiteral("before"));
  makeSealedDocument(file("b/other.pvdb"), QByteArray(32, '\x2b'), QStringLiteral("other"));
  makeDocument(file("b/plain.pvdb"), QStringLiteral("plain"));
  DocumentManager& manager = start();
  OpenOptions withKey;
  withKey.documentKey = key;
  ASSERT_EQ(wait(manager.openDocument(vault, withKey)), nullptr);
  const QString backup = manualBackup();
  ASSERT_TRUE(QFileInfo::exists(DocumentBackupService::sidecarPath(backup)));
  mark(QStringLiteral("after"));

  // Another key's backup would be put in place and then fail to open.
  const DocumentSession before = session();
  EXPECT_TRUE(failedWith<BackupRestoreRefusedException>(wait(manager.restoreFromBackup(file("b/other.pvdb")))));
  EXPECT_EQ(session(), before);

  ASSERT_EQ(wait(manager.restoreFromBackup(backup)), nullptr);
  EXPECT_EQ(session().path, vault);
  EXPECT_EQ(marker(), QStringLiteral("before"));
  EXPECT_TRUE(QFileInfo::exists(vaultKeys));

  // A sound plain backup leaves the document plain, without key slots.
  ASSERT_EQ(wait(manager.restoreFromBackup(file("b/plain.pvdb"))), nullptr);
  EXPECT_FALSE(QFileInfo::exists(vaultKeys));
  EXPECT_EQ(session().path, vault);
  EXPECT_EQ(marker(), QStringLiteral("plain"));
}

}  // namespace
}  // namespace pv
