#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "documents/manager/document_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json_text.h"
#include "database/engine/database_error.h"
#include "database/engine/document_key.h"
#include "database/engine/state_error.h"
#include "database/engine/untrusted_file_precautions.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/open_failures.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

using testsupport::ManagerFixture;

class DocumentManagerTest : public ManagerFixture {
 protected:
  // Another process on this computer, alive, holds `path`.
  void holdByLiveProcess(const QString& path) {
    Connection connection = Connection::open(path);
    connection.execute(
        "CREATE TABLE IF NOT EXISTS _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, "
        "opened_at TEXT NOT NULL, hostname TEXT, os TEXT, machine_id TEXT, image TEXT)");
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO _pv_document_lock VALUES (0, 900, "
                                      "'2026-01-02T03:04:05.000', 'desk', 'linux', '%1', NULL)")
                           .arg(testsupport::kOurMachine));
    computer_->running[900] = QStringLiteral("pv_documents_tests");
  }
  [[nodiscard]] int onOpenBackupsOf(const QString& path) const {
    int count = 0;
    for (const auto& call : backups_->calls()) count += call.path == path && call.reason == QStringLiteral("on-open");
    return count;
  }
};

TEST_F(DocumentManagerTest, StartsOnThePreparedDefaultDocument) {
  DocumentManager& manager = start();
  const DocumentSession first = session();
  EXPECT_TRUE(first.path.isEmpty());
  EXPECT_EQ(first.name, QStringLiteral("Pennyvane"));
  EXPECT_FALSE(first.closed);
  ASSERT_NE(first.database, nullptr);
  EXPECT_EQ(manager.generation(), 0);
  EXPECT_EQ(container_->read(databaseProvider), first.database.get());

  // Seeded, entered in the recent documents, scrubbed and audited.
  EXPECT_TRUE(settingOf(defaultPath(), QStringLiteral("document.uid")).has_value());
  const std::vector<DocumentMeta> list = recents();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].path, defaultPath());
  EXPECT_EQ(list[0].name, QStringLiteral("pennyvane"));
  EXPECT_EQ(list[0].accounts, 0);
  EXPECT_EQ(list[0].transactions, 0);
  ASSERT_EQ(steps_->scrubbed.size(), 1U);
  EXPECT_EQ(steps_->audits, 1);
  EXPECT_EQ(reporter_->errors, 0);
  EXPECT_TRUE(reporter_->anomalies.empty());
}

TEST_F(DocumentManagerTest, OpensADocumentAndReleasesThePreviousOne) {
  const QString a = file("Budget.pvdb");
  const QString b = file("Other.pvdb");
  makeDocument(a, QStringLiteral("a"));
  makeDocument(b, QStringLiteral("b"));
  DocumentManager& manager = start();
  const std::shared_ptr<AppDatabase> defaultDb = session().database;

  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  DocumentSession opened = session();
  EXPECT_EQ(opened.path, a);
  EXPECT_EQ(opened.name, QStringLiteral("Budget"));
  EXPECT_EQ(manager.generation(), 1);
  EXPECT_TRUE(defaultDb->isClosed());
  EXPECT_EQ(lockPid(a), testsupport::kOurPid);
  EXPECT_EQ(wait(opened.database->getSetting(QStringLiteral("test.marker"))), nullptr);
  EXPECT_EQ(opened.database->getSetting(QStringLiteral("test.marker")).result(), QStringLiteral("a"));
  EXPECT_EQ(recents().front().path, a);
  EXPECT_EQ(opened.database->getSetting(QStringLiteral("backup.pathHistory")).result(),
            QString::fromStdString(dumpJson(nlohmann::json::array({a.toStdString()}))));
  EXPECT_EQ(onOpenBackupsOf(a), 1);

  ASSERT_EQ(wait(manager.openDocument(b)), nullptr);
  EXPECT_EQ(session().path, b);
  EXPECT_TRUE(opened.database->isClosed());
  eventually([&] { return !lockPid(a).has_value(); });
  EXPECT_EQ(lockPid(a), std::nullopt);
  EXPECT_EQ(lockPid(b), testsupport::kOurPid);

  // Back to the first: the daily backup is not taken twice, and the
  // document's path history keeps one entry per path.
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  EXPECT_EQ(onOpenBackupsOf(a), 1);
  EXPECT_EQ(session().database->getSetting(QStringLiteral("backup.pathHistory")).result(),
            QString::fromStdString(dumpJson(nlohmann::json::array({a.toStdString()}))));
}

TEST_F(DocumentManagerTest, AListenerThatFailsOnTheSwitchStillLetsThePreviousDocumentGo) {
  const QString a = file("Budget.pvdb");
  const QString b = file("Other.pvdb");
  makeDocument(a, QStringLiteral("a"));
  makeDocument(b, QStringLiteral("b"));
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  const std::shared_ptr<AppDatabase> first = session().database;

  const StateSubscription failing = container_->listen(
      documentManagerProvider, [b](const DocumentSession*, const DocumentSession& next) {
        if (next.path == b) throw std::runtime_error("listener failed");
      });
  EXPECT_NE(wait(manager.openDocument(b)), nullptr);
  EXPECT_EQ(session().path, b);
  EXPECT_TRUE(first->isClosed());
  eventually([&] { return !lockPid(a).has_value(); });
  EXPECT_EQ(lockPid(a), std::nullopt);
}

TEST_F(DocumentManagerTest, OpeningTheOpenDocumentDoesNothing) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  const DocumentSession opened = session();
  const std::vector<DocumentMeta> before = recents();

  ASSERT_EQ(wait(manager.openDocument(QDir(dir_.path()).filePath(QStringLiteral("./x/../a.pvdb")))), nullptr);
  EXPECT_EQ(session(), opened);
  EXPECT_EQ(manager.generation(), 1);
  EXPECT_EQ(recents(), before);
}

TEST_F(DocumentManagerTest, RefusesBeforeTouchingBackupLockOrSession) {
  const QString missing = file("gone.pvdb");
  const QString encrypted = file("secret.pvdb");
  makeDocument(encrypted);
  QFile(encrypted + QStringLiteral(".pvkeys")).open(QIODevice::WriteOnly);
  DocumentManager& manager = start();
  const DocumentSession before = session();

  const std::exception_ptr noFile = wait(manager.openDocument(missing));
  EXPECT_TRUE(failedWith<DocumentMissingException>(noFile));
  EXPECT_FALSE(QFileInfo::exists(missing));

  const std::exception_ptr noKey = wait(manager.openDocument(encrypted));
  EXPECT_TRUE(failedWith<DocumentRequiresPasswordException>(noKey));
  EXPECT_EQ(lockPid(encrypted), std::nullopt);
  EXPECT_EQ(onOpenBackupsOf(encrypted), 0);
  EXPECT_EQ(session(), before);
  EXPECT_EQ(manager.generation(), 0);
}

TEST_F(DocumentManagerTest, ADamagedDocumentIsRefusedAndLetGo) {
  const QString damaged = file("damaged.pvdb");
  {
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(damaged, databaseServices());
    ASSERT_EQ(wait(ensureSeeded(*db)), nullptr);
    ASSERT_EQ(wait(db->run<void>([](Connection& connection) {
                connection.execute("CREATE TABLE filler (x TEXT)");
                for (int i = 0; i < 400; ++i) connection.execute("INSERT INTO filler VALUES (hex(randomblob(400)))");
              })),
              nullptr);
    wait(db->close());
  }
  {
    // Garbage over the last pages, which only the filler table uses.
    QFile bytes(damaged);
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    bytes.seek(bytes.size() - 40 * 4096);
    bytes.write(QByteArray(30 * 4096, '\x5a'));
  }
  DocumentManager& manager = start();
  const DocumentSession before = session();

  EXPECT_TRUE(failedWith<DocumentCorruptException>(wait(manager.openDocument(damaged))));
  EXPECT_EQ(session(), before);
  EXPECT_FALSE(before.database->isClosed());
  settle();
  EXPECT_EQ(lockPid(damaged), std::nullopt);
  ASSERT_FALSE(reporter_->anomalies.empty());
  EXPECT_EQ(reporter_->anomalies.back().first, QStringLiteral("document.quick_check_failed"));
}

TEST_F(DocumentManagerTest, OpensAnEncryptedDocumentWithItsKey) {
  const QString path = file("secret.pvdb");
  const QByteArray key(32, '\x07');
  makeSealedDocument(path, key);
  DocumentManager& manager = start();

  OpenOptions withKey;
  withKey.documentKey = key;
  ASSERT_EQ(wait(manager.openDocument(path, withKey)), nullptr);
  EXPECT_EQ(session().path, path);
  // The lock row is readable only through the key.
  Connection keyed = Connection::open(path, Connection::OpenMode::readOnly);
  executeKeyStatement(keyed, *DocumentKey::fromRaw(key));
  Statement row = keyed.prepare("SELECT pid FROM _pv_document_lock");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.row().integer(0), testsupport::kOurPid);

  // A copy of an encrypted document opens with the same key.
  const QString copy = file("copy.pvdb");
  QFuture<bool> copied = manager.saveAsCopy(copy);
  ASSERT_EQ(wait(copied), nullptr);
  EXPECT_TRUE(copied.result());
  EXPECT_EQ(session().path, copy);
  EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".pvkeys")));
  EXPECT_EQ(wait(session().database->getSetting(QStringLiteral("document.uid"))), nullptr);
}

TEST_F(DocumentManagerTest, OpensOneAfterAnotherEvenAfterAFailure) {
  const QString a = file("a.pvdb");
  const QString b = file("b.pvdb");
  makeDocument(a);
  makeDocument(b);
  DocumentManager& manager = start();
  testsupport::Held<StashProbe> first;
  probe_->held.emplace(a, first);

  QFuture<void> openA = manager.openDocument(a);
  QFuture<void> openB = manager.openDocument(b);
  settle();
  EXPECT_EQ(probe_->probed, std::vector<QString>{a});  // b waits for a
  EXPECT_FALSE(openB.isFinished());

  first.promise->setException(std::make_exception_ptr(Error("probe failed")));
  first.promise->finish();
  EXPECT_TRUE(failedWith<Error>(wait(openA)));
  EXPECT_EQ(wait(openB), nullptr);
  EXPECT_EQ(probe_->probed, (std::vector<QString>{a, b}));
  EXPECT_EQ(session().path, b);
  EXPECT_EQ(lockPid(a), std::nullopt);
}

TEST_F(DocumentManagerTest, TheDefaultChainStopsWhenAnotherDocumentWasActivated) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  registry_->holdNextRead = true;  // the default chain's recents entry
  container_ = std::make_unique<StateContainer>(overrides());
  DocumentManager& made = manager();
  const std::shared_ptr<AppDatabase> defaultDb = session().database;
  settle();
  while (registry_->holdNextRead) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  ASSERT_EQ(wait(made.openDocument(a)), nullptr);
  registry_->heldRead.promise->addResult(std::nullopt);
  registry_->heldRead.promise->finish();
  EXPECT_EQ(wait(made.defaultDocumentChain()), nullptr);

  const std::vector<DocumentMeta> list = recents();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].path, a);
  EXPECT_TRUE(defaultDb->isClosed());
  EXPECT_EQ(steps_->audits, 1);  // a's only
  EXPECT_TRUE(reporter_->anomalies.empty());
  EXPECT_EQ(reporter_->errors, 0);
}

TEST_F(DocumentManagerTest, AnErrorOfAnAbandonedChainIsReportedUnlessItsConnectionWasClosed) {
  struct DocumentManagerCase {
    const char* name;
    std::exception_ptr error;
    const char* reportedType;  // none when not reported
  };
  const DocumentManagerCase cases[] = {
      {"closed connection", std::make_exception_ptr(DatabaseClosedError()), nullptr},
      // Told by its type alone: the same words in another state error are not the closed connection.
      {"state error in the closed connection's words", std::make_exception_ptr(StateError("the connection was closed")),
       "StateError"},
      {"another error", std::make_exception_ptr(ArgumentError("x", "y")), "ArgumentError"},
  };
  for (const DocumentManagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString a = file(c.name);
    makeDocument(a);
    reporter_->anomalies.clear();
    steps_->holdNextReport = true;  // the default document's preparation
    steps_->heldReport = {};
    container_ = std::make_unique<StateContainer>(overrides());
    DocumentManager& made = manager();
    while (steps_->holdNextReport) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_EQ(wait(made.openDocument(a)), nullptr);
    steps_->heldReport.promise->setException(c.error);
    steps_->heldReport.promise->finish();
    wait(made.defaultDocumentChain());
    if (c.reportedType != nullptr) {
      ASSERT_EQ(reporter_->anomalies.size(), 1U);
      EXPECT_EQ(reporter_->anomalies[0].first, QStringLiteral("document.boot_chain_abandoned"));
      EXPECT_EQ(reporter_->anomalies[0].second.at(0).second.toString(), QString::fromLatin1(c.reportedType));
    } else {
      EXPECT_TRUE(reporter_->anomalies.empty());
    }
    EXPECT_EQ(reporter_->errors, 0);
    container_.reset();
    settle();
  }
}

TEST_F(DocumentManagerTest, ADamagedDefaultDocumentStaysOpenWithTheDamagedText) {
  QDir().mkpath(QFileInfo(defaultPath()).absolutePath());
  {
    QFile bytes(defaultPath());
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(QByteArray(8192, 'x'));
  }
  start();
  EXPECT_TRUE(container_->read(documentOpenErrorProvider).value_or(QString()).startsWith(
      QStringLiteral("This document appears to be damaged")));
  EXPECT_NE(session().database, nullptr);
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_TRUE(recents().empty());
}

TEST_F(DocumentManagerTest, ClosesToTheWelcomePageAndGoesHome) {
  const QString a = file("a.pvdb");
  makeDocument(a);
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);

  ASSERT_EQ(wait(manager.closeDocument()), nullptr);
  const DocumentSession closed = session();
  EXPECT_TRUE(closed.closed);
  EXPECT_TRUE(closed.path.isEmpty());
  EXPECT_EQ(closed.name, QStringLiteral("Pennyvane"));
  eventually([&] { return !lockPid(a).has_value(); });
  EXPECT_EQ(lockPid(a), std::nullopt);
  const int generation = manager.generation();

  manager.openHome();
  EXPECT_FALSE(session().closed);
  EXPECT_EQ(session().database, closed.database);
  EXPECT_EQ(manager.generation(), generation);
  const DocumentSession home = session();
  manager.openHome();
  EXPECT_EQ(session(), home);

  // Opening the default document's path from a document shows it, not the
  // welcome page.
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  ASSERT_EQ(wait(manager.openDocument(defaultPath())), nullptr);
  EXPECT_TRUE(session().path.isEmpty());
  EXPECT_FALSE(session().closed);
}

TEST_F(DocumentManagerTest, NewDocumentReplacesOnlyAFileNobodyHolds) {
  const QString open = file("open.pvdb");
  const QString old = file("old.pvdb");
  const QString held = file("held.pvdb");
  makeDocument(open);
  makeDocument(old, QStringLiteral("old"));
  for (const char* suffix : {"-wal", "-shm", ".pvkeys"}) {
    QFile(old + QString::fromLatin1(suffix)).open(QIODevice::WriteOnly);
  }
  makeDocument(held);
  holdByLiveProcess(held);
  // Nobody can read its lock, so nobody can vouch that it is free.
  const QString unreadable = file("notes.pvdb");
  const QByteArray notADocument(4096, 'x');
  {
    QFile out(unreadable);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(notADocument);
  }
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(open)), nullptr);

  EXPECT_TRUE(failedWith<DocumentIsOpenException>(wait(manager.newDocument(open))));
  EXPECT_TRUE(failedWith<DocumentIsOpenException>(wait(manager.newDocument(defaultPath()))));
  const std::exception_ptr heldRefusal = wait(manager.newDocument(held));
  EXPECT_TRUE(failedWith<DocumentLockedException>(heldRefusal));
  EXPECT_FALSE(failedWith<DocumentLockUnreadableException>(heldRefusal));
  EXPECT_TRUE(failedWith<DocumentLockUnreadableException>(wait(manager.newDocument(unreadable))));
  {
    QFile in(unreadable);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), notADocument);
  }
  EXPECT_EQ(settingOf(held, QStringLiteral("test.marker")), QStringLiteral("made"));
  EXPECT_EQ(settingOf(open, QStringLiteral("test.marker")), QStringLiteral("made"));
  EXPECT_EQ(session().path, open);

  ASSERT_EQ(wait(manager.newDocument(old)), nullptr);
  EXPECT_EQ(session().path, old);
  EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral(".pvkeys")));
  EXPECT_EQ(session().database->getSetting(QStringLiteral("test.marker")).result(), std::nullopt);
}

TEST_F(DocumentManagerTest, SavesACopyThatBecomesTheOpenDocument) {
  const QString source = file("source.pvdb");
  const QString held = file("held.pvdb");
  const QString target = file("copy.pvdb");
  makeDocument(source, QStringLiteral("source"));
  makeDocument(held);
  holdByLiveProcess(held);
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(source)), nullptr);

  EXPECT_TRUE(failedWith<DocumentIsOpenException>(wait(manager.saveAsCopy(source))));
  EXPECT_TRUE(failedWith<DocumentLockedException>(wait(manager.saveAsCopy(held))));
  EXPECT_EQ(session().path, source);

  QFuture<bool> copied = manager.saveAsCopy(target);
  ASSERT_EQ(wait(copied), nullptr);
  EXPECT_TRUE(copied.result());
  EXPECT_EQ(session().path, target);
  EXPECT_EQ(session().database->getSetting(QStringLiteral("test.marker")).result(), QStringLiteral("source"));
  eventually([&] { return !lockPid(source).has_value(); });
  EXPECT_EQ(lockPid(target), testsupport::kOurPid);
  EXPECT_EQ(lockPid(source), std::nullopt);
}

TEST_F(DocumentManagerTest, CapturesAndUnbindsTheFileOfACloudDocument) {
  const QString a = file("synced.pvdb");
  makeDocument(a);
  setSettingOf(a, QStringLiteral("sync.documentUid"), QStringLiteral("cloud-1"));
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(a)), nullptr);
  EXPECT_EQ(recents().front().documentUid, QStringLiteral("cloud-1"));

  QFuture<std::shared_ptr<const ReplacedDocumentFile>> other = manager.captureForReplacement(QStringLiteral("cloud-2"));
  ASSERT_EQ(wait(other), nullptr);
  EXPECT_EQ(other.result(), nullptr);
  QFuture<std::shared_ptr<const ReplacedDocumentFile>> captured =
      manager.captureForReplacement(QStringLiteral("cloud-1"));
  ASSERT_EQ(wait(captured), nullptr);
  ASSERT_NE(captured.result(), nullptr);
  EXPECT_EQ(captured.result()->path, a);
  EXPECT_EQ(captured.result()->key, nullptr);

  ASSERT_EQ(wait(manager.unbindReplacedFile(captured.result())), nullptr);
  EXPECT_EQ(registry_->clearedFileSides, std::vector<QString>{QStringLiteral("cloud-1")});
  EXPECT_EQ(session().database->getSetting(QStringLiteral("sync.documentUid")).result(), std::nullopt);
  EXPECT_EQ(recents().front().documentUid, std::nullopt);
}

TEST(OpenFailureShapes, TellsBusyAndAbandonedConnectionsApart) {
  struct DocumentManagerCase {
    const char* name;
    std::exception_ptr error;
    bool busyOrLocked;
    bool abandoned;
  };
  const DocumentManagerCase cases[] = {
      {"busy", std::make_exception_ptr(DatabaseError(5, "database is busy")), true, false},
      {"busy recovering", std::make_exception_ptr(DatabaseError(5 | (1 << 8), "")), true, false},
      {"locked", std::make_exception_ptr(DatabaseError(6, "database table is locked")), true, false},
      {"damaged", std::make_exception_ptr(DatabaseError(11, "database disk image is malformed")), false, false},
      {"busy in words only", std::make_exception_ptr(Error("busy")), false, false},
      {"closed", std::make_exception_ptr(DatabaseClosedError()), false, true},
      {"closed in words only", std::make_exception_ptr(StateError("the connection was closed")), false, false},
      {"other state error", std::make_exception_ptr(StateError("mmap_size")), false, false},
  };
  for (const DocumentManagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isBusyOrLocked(c.error), c.busyOrLocked);
    EXPECT_EQ(isAbandonedConnectionShape(c.error), c.abandoned);
  }
}

}  // namespace
}  // namespace pv
