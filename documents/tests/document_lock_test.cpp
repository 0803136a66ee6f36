#include "documents/lock/document_lock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <condition_variable>

#include "core/error.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/lock/lock_platform.h"
#include "documents/lock/machine_identifier.h"
#include "documents/tests/fake_computer.h"
#include "app/preferences/atomic_write.h"

namespace pv {
namespace {

using testsupport::FakeComputer;
using testsupport::fakePlatform;
using testsupport::kOurPid;

const QString kThisMachine = QStringLiteral("00112233aabbccdd");
const QString kOtherMachine = QStringLiteral("ffeeddccbbaa9988");

// A lock row as another holder wrote it; none leaves a column NULL.
struct Row {
  qint64 pid;
  std::optional<QString> hostname;
  std::optional<QString> machineId;
  std::optional<QString> image;
};

struct Stored {
  qint64 pid;
  QString openedAt;
  std::optional<QString> hostname, os, machineId, image;
};

SqlValue textOrNull(const std::optional<QString>& text) { return text ? SqlValue(*text) : SqlValue(SqlNull{}); }

Connection openFile(const QString& path, const QByteArray* key = nullptr) {
  Connection connection = Connection::open(path);
  if (key != nullptr) executeKeyStatement(connection, *DocumentKey::fromRaw(*key));
  return connection;
}

void writeRow(const QString& path, const Row& row, const QByteArray* key = nullptr) {
  Connection connection = openFile(path, key);
  connection.execute(
      "CREATE TABLE IF NOT EXISTS _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, "
      "opened_at TEXT NOT NULL, hostname TEXT, os TEXT, machine_id TEXT, image TEXT)");
  const SqlValue values[] = {SqlValue(row.pid), textOrNull(row.hostname), textOrNull(row.machineId),
                             textOrNull(row.image)};
  connection
      .prepare("INSERT OR REPLACE INTO _pv_document_lock VALUES (0, ?, '2026-01-02T03:04:05.000', ?, 'macos', ?, ?)")
      .bindAll(values)
      .run();
}

// The lock table of earlier versions: id, pid and opened_at only.
void writeOlderRow(const QString& path, qint64 pid) {
  Connection connection = openFile(path);
  connection.execute(
      "CREATE TABLE _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, opened_at TEXT "
      "NOT NULL)");
  const SqlValue values[] = {SqlValue(pid)};
  connection.prepare("INSERT INTO _pv_document_lock VALUES (0, ?, '2020-01-01T00:00:00.000')").bindAll(values).run();
}

std::optional<Stored> storedRow(const QString& path, const QByteArray* key = nullptr) {
  Connection connection = openFile(path, key);
  Statement statement =
      connection.prepare("SELECT pid, opened_at, hostname, os, machine_id, image FROM _pv_document_lock WHERE id = 0");
  if (!statement.step()) return std::nullopt;
  const ResultRow row = statement.row();
  const auto text = [&row](int i) { return row.isNull(i) ? std::optional<QString>() : row.text(i); };
  return Stored{row.integer(0), row.text(1), text(2), text(3), text(4), text(5)};
}

std::exception_ptr lockFailureOf(QFuture<void> future) {
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

std::optional<DocumentLockedException> refusalOf(QFuture<void> future) {
  try {
    if (const std::exception_ptr failure = lockFailureOf(std::move(future))) std::rethrow_exception(failure);
  } catch (const DocumentLockedException& refused) {
    return refused;
  }
  return std::nullopt;
}

class DocumentLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = QDir(dir_.path()).filePath(QStringLiteral("support"));
    ASSERT_TRUE(QDir().mkpath(support_));
    QFile id(QDir(support_).filePath(QStringLiteral(".pv_machine_id")));
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write(kThisMachine.toUtf8());
  }

  [[nodiscard]] std::unique_ptr<DocumentLock> lock(LockPlatform platform) const {
    return std::make_unique<DocumentLock>(
        std::move(platform), std::make_shared<MachineIdentifier>(support_, std::make_shared<AtomicFileWriter>()));
  }
  [[nodiscard]] std::unique_ptr<DocumentLock> lock() const { return lock(fakePlatform(computer_)); }
  [[nodiscard]] QString file(const char* name) const { return QDir(dir_.path()).filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  QString support_;
  QString doc_ = file("ledger.pvdb");
  std::shared_ptr<FakeComputer> computer_ = std::make_shared<FakeComputer>();
};

TEST_F(DocumentLockTest, LocksADocumentWithoutLockTable) {
  openFile(doc_).execute("CREATE TABLE accounts (id INTEGER PRIMARY KEY)");
  const auto documentLock = lock();
  EXPECT_FALSE(documentLock->isHeldByAnother(doc_, std::nullopt).result());

  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  ASSERT_EQ(lockFailureOf(documentLock->acquire(doc_, std::nullopt, false)), nullptr);
  const std::optional<Stored> row = storedRow(doc_);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->pid, kOurPid);
  EXPECT_EQ(row->hostname, std::optional<QString>(QStringLiteral("desk")));
  EXPECT_EQ(row->os, std::optional<QString>(QStringLiteral("linux")));
  EXPECT_EQ(row->machineId, std::optional<QString>(kThisMachine));
  EXPECT_EQ(row->image, std::optional<QString>(QStringLiteral("pv_documents_tests")));
  // Local time without a zone, with fractional seconds.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)")).match(row->openedAt).hasMatch())
      << row->openedAt.toStdString();
  EXPECT_GE(QDateTime::fromString(row->openedAt, Qt::ISODateWithMs), before);

  EXPECT_FALSE(documentLock->isHeldByAnother(doc_, std::nullopt).result());
  documentLock->release(doc_, std::nullopt).waitForFinished();
  EXPECT_EQ(storedRow(doc_), std::nullopt);
}

TEST_F(DocumentLockTest, CreatesAMissingDocumentAndItsFolders) {
  const QString path = file("new/folders/Home.pvdb");
  ASSERT_EQ(lockFailureOf(lock()->acquire(path, std::nullopt, false)), nullptr);
  ASSERT_TRUE(storedRow(path).has_value());
  EXPECT_EQ(storedRow(path)->pid, kOurPid);
}

// What this computer says of the row's pid.
struct Probe {
  std::optional<QString> running;  // what ps prints for it; none: not running
  bool psRuns = true;
  KillProbe kill;
};

enum class Outcome { takenOver, refusedAsOpen, refusedOnAnotherComputer, refusedLivenessUnknown };

struct AcquireCase {
  const char* name;
  Row row;
  Probe probe;
  bool force;
  Outcome outcome;
};

TEST_F(DocumentLockTest, JudgesTheRowItFinds) {
  const QString program = QStringLiteral("pv_documents_tests");
  const QString desk = QStringLiteral("desk");
  const QString laptop = QStringLiteral("laptop");
  const auto prints = [](const QString& name) { return Probe{name, true, {}}; };
  const Probe runs = prints(program);
  const Probe gone{std::nullopt, true, {}};
  const Probe noPs{std::nullopt, false, {-1, EINVAL}};
  const Row stale{900, desk, kThisMachine, program};
  const Row away{900, laptop, kOtherMachine, program};
  using enum Outcome;
  const AcquireCase cases[] = {
      {"this process's row", {kOurPid, desk, kThisMachine, program}, runs, false, takenOver},
      {"holder gone", stale, gone, false, takenOver},
      {"pid reused by another program", stale, prints(QStringLiteral("bash")), false, takenOver},
      {"holder alive", stale, runs, false, refusedAsOpen},
      {"holder alive under a cut name", stale, prints(QStringLiteral("pv_documents_te")), false, refusedAsOpen},
      {"another machine, its pid runs here", away, runs, false, refusedOnAnotherComputer},
      {"another machine without a host name", {900, std::nullopt, kOtherMachine, program}, gone, false, refusedAsOpen},
      {"no identifiers, another host", {900, laptop, std::nullopt, program}, gone, false, refusedOnAnotherComputer},
      {"same identifier, another host", {900, laptop, kThisMachine, program}, gone, false, refusedOnAnotherComputer},
      {"nothing recorded but the pid", {900, std::nullopt, std::nullopt, std::nullopt}, gone, false, takenOver},
      {"no ps, kill says EINVAL", stale, noPs, false, refusedLivenessUnknown},
      {"no ps, kill says EINVAL, forced", stale, noPs, true, takenOver},
      {"no ps, kill says EPERM, forced", stale, {std::nullopt, false, {-1, EPERM}}, true, refusedAsOpen},
      {"no ps, kill says ESRCH", stale, {std::nullopt, false, {-1, ESRCH}}, false, takenOver},
  };
  for (const AcquireCase& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(doc_);
    writeRow(doc_, c.row);
    computer_->running.clear();
    if (c.probe.running.has_value()) computer_->running[c.row.pid] = *c.probe.running;
    computer_->psRuns = c.probe.psRuns;
    computer_->kill = c.probe.kill;
    const std::optional<DocumentLockedException> refusal = refusalOf(lock()->acquire(doc_, std::nullopt, c.force));
    ASSERT_EQ(refusal.has_value(), c.outcome != takenOver);
    EXPECT_EQ(storedRow(doc_)->pid, c.outcome == takenOver ? kOurPid : c.row.pid);
    if (!refusal.has_value()) continue;
    EXPECT_EQ(refusal->path(), doc_);
    EXPECT_EQ(refusal->heldByHost(), c.outcome == refusedOnAnotherComputer ? c.row.hostname : std::nullopt);
    EXPECT_EQ(refusal->livenessUnknown(), c.outcome == refusedLivenessUnknown);
  }
}

TEST_F(DocumentLockTest, AHostNameThatCannotBeReadDiffers) {
  writeRow(doc_, {900, QStringLiteral("desk"), std::nullopt, std::nullopt});
  const std::optional<DocumentLockedException> refusal =
      refusalOf(lock(fakePlatform(computer_, kOurPid, std::nullopt))->acquire(doc_, std::nullopt, false));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->heldByHost(), std::optional<QString>(QStringLiteral("desk")));
}

TEST_F(DocumentLockTest, AnOlderLockTableGainsTheNewColumns) {
  writeOlderRow(doc_, 900);
  ASSERT_EQ(lockFailureOf(lock()->acquire(doc_, std::nullopt, false)), nullptr);
  Connection connection = openFile(doc_);
  Statement columns = connection.prepare("SELECT name FROM pragma_table_info('_pv_document_lock') ORDER BY cid");
  QStringList names;
  while (columns.step()) names << columns.row().text(0);
  EXPECT_EQ(names, (QStringList{"id", "pid", "opened_at", "hostname", "os", "machine_id", "image"}));
  EXPECT_EQ(storedRow(doc_)->machineId, std::optional<QString>(kThisMachine));
}

TEST_F(DocumentLockTest, RefusesAKeyOfTheWrongLengthBeforeTouchingTheFile) {
  const QString path = file("never/made.pvdb");
  try {
    lock()->acquire(path, QByteArray(31, 'k'), false).waitForFinished();
    FAIL() << "no refusal";
  } catch (const ArgumentValueError& refused) {
    EXPECT_EQ(refused.field(), "documentKey.length");
    EXPECT_EQ(refused.rule(), "the Document Key must be exactly 32 bytes (256 bits)");
    EXPECT_EQ(refused.value(), "31");
  }
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}

TEST_F(DocumentLockTest, LocksAnEncryptedDocumentAndPassesOnAWrongKey) {
  const QByteArray key(32, 'k');
  writeRow(doc_, {900, QStringLiteral("desk"), kThisMachine, std::nullopt}, &key);
  ASSERT_EQ(lockFailureOf(lock()->acquire(doc_, key, false)), nullptr);
  EXPECT_EQ(storedRow(doc_, &key)->pid, kOurPid);

  const QByteArray wrong(32, 'w');
  const std::exception_ptr failure = lockFailureOf(lock()->acquire(doc_, wrong, false));
  ASSERT_NE(failure, nullptr);
  try {
    std::rethrow_exception(failure);
  } catch (const DatabaseError& error) {
    // The key statement never travels with the failure.
    EXPECT_EQ(std::string(error.what()).find(hexText(wrong).toStdString()), std::string::npos) << error.what();
  }
}

// A new document, save-a-copy and the archive overwrite the target when it
// is free: a file that cannot be read must not count as free, and must be
// told apart from one that is held.
struct HeldCase {
  const char* name;
  std::function<void(const QString& path)> make;
  std::optional<QByteArray> key;
  TargetHold hold;
};

TEST_F(DocumentLockTest, TellsWhetherAnotherHolderHasTheTarget) {
  const QByteArray key(32, 'k');
  const QByteArray otherKey(32, 'o');
  computer_->running[900] = QStringLiteral("pv_documents_tests");
  const auto plainRow = [](qint64 pid, std::optional<QString> host, std::optional<QString> machine) {
    return [=](const QString& path) { writeRow(path, {pid, host, machine, std::nullopt}); };
  };
  const QString desk = QStringLiteral("desk");
  const auto encryptedRow = [&desk](const QByteArray& under) {
    return [&desk, under](const QString& path) { writeRow(path, {901, desk, kThisMachine, {}}, &under); };
  };
  const auto otherTable = [](const QString& path) { openFile(path).execute("CREATE TABLE t (x)"); };
  const auto notADatabase = [](const QString& path) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(4096, 'x'));
  };
  const HeldCase cases[] = {
      {"no file", [](const QString&) {}, std::nullopt, TargetHold::free},
      {"empty file", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }, std::nullopt,
       TargetHold::free},
      {"no lock table", otherTable, std::nullopt, TargetHold::free},
      {"this process's row", plainRow(kOurPid, desk, kThisMachine), std::nullopt, TargetHold::free},
      {"holder gone", plainRow(901, desk, kThisMachine), std::nullopt, TargetHold::free},
      {"holder alive", plainRow(900, desk, kThisMachine), std::nullopt, TargetHold::held},
      {"another machine", plainRow(901, QStringLiteral("laptop"), kOtherMachine), std::nullopt, TargetHold::held},
      {"another host", plainRow(901, QStringLiteral("laptop"), std::nullopt), std::nullopt, TargetHold::held},
      {"older lock table, holder alive", [](const QString& path) { writeOlderRow(path, 900); }, std::nullopt,
       TargetHold::held},
      {"older lock table, holder gone", [](const QString& path) { writeOlderRow(path, 901); }, std::nullopt,
       TargetHold::free},
      {"plain target asked with a key", plainRow(900, desk, kThisMachine), key, TargetHold::held},
      {"plain target without row asked with a key", otherTable, key, TargetHold::free},
      {"encrypted target, its key", encryptedRow(key), key, TargetHold::free},
      {"encrypted target, another key", encryptedRow(otherKey), key, TargetHold::unreadable},
      {"encrypted target, no key", encryptedRow(key), std::nullopt, TargetHold::unreadable},
      {"not a database", notADatabase, std::nullopt, TargetHold::unreadable},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(doc_);
    c.make(doc_);
    EXPECT_EQ(lock()->targetHold(doc_, c.key).result(), c.hold);
    EXPECT_EQ(lock()->isHeldByAnother(doc_, c.key).result(), c.hold != TargetHold::free);
  }
}

TEST_F(DocumentLockTest, AHolderWhoseLivenessCannotBeCheckedHoldsTheTarget) {
  writeRow(doc_, {900, QStringLiteral("desk"), kThisMachine, std::nullopt});
  computer_->psRuns = false;
  computer_->kill = {-1, EINVAL};
  EXPECT_TRUE(lock()->isHeldByAnother(doc_, std::nullopt).result());
  EXPECT_EQ(lock()->targetHold(doc_, std::nullopt).result(), TargetHold::held);
}

TEST_F(DocumentLockTest, ReleaseRemovesAnyRowAndNeverFails) {
  writeRow(doc_, {900, QStringLiteral("laptop"), kOtherMachine, std::nullopt});
  lock()->release(doc_, std::nullopt).waitForFinished();
  EXPECT_EQ(storedRow(doc_), std::nullopt);

  const QString missing = file("missing.pvdb");
  lock()->release(missing, std::nullopt).waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(missing));
  lock()->release(doc_, QByteArray(3, 'k')).waitForFinished();
}

TEST_F(DocumentLockTest, ABusyDocumentIsRefusedAsOpen) {
  writeRow(doc_, {kOurPid, QStringLiteral("desk"), kThisMachine, std::nullopt});
  Connection writer = openFile(doc_);
  writer.execute("BEGIN IMMEDIATE;");
  const std::optional<DocumentLockedException> refusal = refusalOf(lock()->acquire(doc_, std::nullopt, false));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->heldByHost(), std::nullopt);
  EXPECT_FALSE(refusal->livenessUnknown());
  writer.execute("ROLLBACK;");
}

TEST_F(DocumentLockTest, OfTwoOpenersOfOneStaleRowExactlyOneWins) {
  writeRow(doc_, {900, QStringLiteral("desk"), kThisMachine, QStringLiteral("pv_documents_tests")});
  // Both judge the stale row before either claims it.
  std::mutex mutex;
  std::condition_variable bothJudging;
  int judging = 0;
  const auto platformOf = [&](qint64 pid) {
    LockPlatform platform = fakePlatform(computer_, pid);
    platform.runProcess = [&](const QString&, const QStringList&) -> std::optional<ProcessRun> {
      std::unique_lock lock(mutex);
      ++judging;
      bothJudging.notify_all();
      bothJudging.wait_for(lock, std::chrono::seconds(5), [&] { return judging >= 2; });
      return ProcessRun{1, {}};  // gone
    };
    return platform;
  };
  const auto first = lock(platformOf(1001));
  const auto second = lock(platformOf(1002));
  QFuture<void> a = first->acquire(doc_, std::nullopt, false);
  QFuture<void> b = second->acquire(doc_, std::nullopt, false);
  const std::exception_ptr failedA = lockFailureOf(a);
  const std::exception_ptr failedB = lockFailureOf(b);
  ASSERT_EQ(judging, 2);
  ASSERT_NE(failedA == nullptr, failedB == nullptr);
  const std::optional<DocumentLockedException> refusal = refusalOf(failedA ? std::move(a) : std::move(b));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->heldByHost(), std::nullopt);
  EXPECT_EQ(storedRow(doc_)->pid, failedA ? 1002 : 1001);
}

TEST(DocumentLockedException, SaysWhoHoldsTheDocument) {
  const QString path = QStringLiteral("/docs/Home.pvdb");
  const DocumentLockedException onAnother(path, QStringLiteral("laptop"), false);
  EXPECT_EQ(onAnother.toString(),
            QStringLiteral("DocumentLockedException(/docs/Home.pvdb, heldByHost: laptop, livenessUnknown: false)"));
  EXPECT_EQ(onAnother.message(),
            QStringLiteral("This document is open on another computer (laptop). Close it there first, or choose a "
                           "different document — Pennyvane cannot safely tell whether that lock is stale from here."));
  const DocumentLockedException unknown(path, std::nullopt, true);
  EXPECT_EQ(unknown.toString(),
            QStringLiteral("DocumentLockedException(/docs/Home.pvdb, heldByHost: null, livenessUnknown: true)"));
  EXPECT_EQ(unknown.message(),
            QStringLiteral("Pennyvane found a record of this document being open, but couldn't check whether that "
                           "process is still running on this machine (the process check itself failed here). If "
                           "you're sure it isn't open anywhere else, choose \"Open Anyway\" to continue."));
  EXPECT_EQ(DocumentLockedException(path, std::nullopt, false).message(),
            QStringLiteral("This document is already open (in this app or another window). Close it there first, "
                           "or choose a different document."));

  // A file nobody could read says so, in the words of an uncertain lock, and
  // is still caught as a lock refusal.
  const DocumentLockUnreadableException unreadable(path);
  const DocumentLockedException& refusal = unreadable;
  EXPECT_EQ(refusal.toString(), QStringLiteral("DocumentLockUnreadableException(/docs/Home.pvdb)"));
  EXPECT_EQ(QString::fromUtf8(refusal.what()), refusal.toString());
  EXPECT_EQ(refusal.path(), path);
  EXPECT_FALSE(refusal.livenessUnknown());
  EXPECT_EQ(refusal.message(),
            QStringLiteral("Pennyvane can't verify this file is closed: it couldn't read it as a document (it may be "
                           "encrypted, damaged, or another kind of file), so it couldn't check whether another "
                           "program has it open. Nothing was changed \u2014 choose a different name, or, if you're "
                           "sure it isn't open anywhere else, move the file away first."));
}

}  // namespace
}  // namespace pv
