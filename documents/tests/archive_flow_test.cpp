#include <gmock/gmock.h>

#include <QMetaObject>

#include "database/schema/converters.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_flow.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QDate kFlowCutOff(2024, 12, 31);

// Answers every question at once as told and notes what was asked.
class ScriptedPrompts final : public ArchivePrompts {
 public:
  QFuture<std::optional<ArchiveChoice>> chooseDate() override {
    asked.push_back("date");
    return QtFuture::makeReadyFuture(choice);
  }
  QFuture<std::optional<QString>> chooseFile() override {
    asked.push_back("file");
    if (fileError) return QtFuture::makeExceptionalFuture<std::optional<QString>>(fileError);
    return QtFuture::makeReadyFuture(file);
  }
  QFuture<bool> confirmReplace(const QString& path) override {
    asked.push_back("replace " + path.toStdString());
    return QtFuture::makeReadyFuture(replace);
  }
  QFuture<bool> confirmRemoval(const ArchivePlan& plan) override {
    asked.push_back("remove " + std::to_string(plan.transactionCount));
    return QtFuture::makeReadyFuture(removal);
  }

  std::optional<ArchiveChoice> choice;
  std::optional<QString> file;
  std::exception_ptr fileError;
  bool replace = true;
  bool removal = true;
  std::vector<std::string> asked;
};

// A plain "pre-archive" backup that is not a database.
class DamagedArchiveBackups final : public testsupport::ForwardingBackups {
 public:
  using ForwardingBackups::ForwardingBackups;

 private:
  std::optional<QString> take(const QString& path, const QString& reason, const SerializeRunner& serialize) override {
    if (reason != QStringLiteral("pre-archive")) return ForwardingBackups::take(path, reason, serialize);
    const QString damaged = path + QStringLiteral(".damaged");
    QFile out(damaged);
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    out.write(QByteArray(8192, 'x'));
    return damaged;
  }
};

// Runs `beforeRename` once, on the writer's thread, as the archive is put in place.
class HookedArchiveFiles final : public ArchiveFiles {
 public:
  void rename(const QString& from, const QString& to) override {
    if (beforeRename) std::exchange(beforeRename, nullptr)();
    ArchiveFiles::rename(from, to);
  }
  std::function<void()> beforeRename;
};

// An opening balance that cannot be read: the removal fails and rolls back.
class FailingBalances final : public OpeningBalances {
 public:
  Decimal computeOpeningBalance(AppDatabase&, TransactionContext&, qint64, QDate) const override {
    throw std::runtime_error("no balance");
  }
};

// One more than the truth once anything was removed.
class DriftingBalances final : public OpeningBalances {
 public:
  Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId, QDate day) const override {
    Decimal balance = real_.openingBalances->computeOpeningBalance(db, tx, accountId, day);
    Statement gone = tx.connection().prepare("SELECT 1 FROM transactions WHERE deleted_at IS NOT NULL");
    if (gone.step()) balance += Decimal(1);
    return balance;
  }

 private:
  LedgerBalances real_ = interimLedgerBalances();
};

class ArchiveFlow : public testsupport::ManagerFixture {
 protected:
  // "Home.pvdb" open with two transactions up to the cut-off (one the cash
  // entry of a trade) and one after it.
  DocumentManager& openHome() {
    home = file("Home.pvdb");
    makeDocument(home);
    execOn(home, QStringLiteral(
                     "INSERT INTO accounts (id, name, initial_balance) VALUES (1, 'Checking', '0');"
                     "INSERT INTO investments (id, symbol) VALUES (1, 'X');"
                     "INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES"
                     " (1, 1, %1, 2, '-5', 'u1'), (2, 1, %1, 2, '-7', 'u2'), (3, 1, %2, 2, '-1', 'u3');"
                     "INSERT INTO investment_transactions (investment_id, account_id, date, type, linked_transaction_id)"
                     " VALUES (1, 1, %1, 0, 2);")
                     .arg(CalendarDayConverter::bound(QDate(2024, 3, 1)))
                     .arg(CalendarDayConverter::bound(QDate(2025, 3, 1))));
    DocumentManager& manager = start();
    EXPECT_EQ(wait(manager.openDocument(home)), nullptr);
    return manager;
  }

  ArchiveFlowResult run(DocumentManager& manager) {
    QFuture<ArchiveFlowResult> flow = runArchiveFlow(manager, prompts);
    if (const std::exception_ptr error = wait(flow)) std::rethrow_exception(error);
    return flow.result();
  }
  std::vector<QString> liveIds() {
    std::vector<QString> ids;
    QFuture<void> read = session().database->run<void>([&ids](Connection& connection) {
      Statement select = connection.prepare("SELECT id FROM transactions WHERE deleted_at IS NULL ORDER BY id");
      while (select.step()) ids.push_back(select.row().text(0));
    });
    wait(read);
    return ids;
  }
  std::vector<QString> backupReasons() {
    std::vector<QString> reasons;
    for (const auto& call : backups_->calls()) {
      if (call.reason != QStringLiteral("on-open")) reasons.push_back(call.reason);
    }
    return reasons;
  }

  QString home;
  ScriptedPrompts prompts;
};

TEST_F(ArchiveFlow, WithoutRemovalArchivesEveryTransactionAndAsksNoConfirmation) {
  DocumentManager& manager = openHome();
  prompts.choice = ArchiveChoice{kFlowCutOff, false};
  prompts.file = file("Old.archive");
  const ArchiveFlowResult result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::archived);
  ASSERT_TRUE(result.outcome.has_value());
  // The cash entry of the trade is in the archive and counts.
  EXPECT_EQ(result.outcome->written.transactionCount, 2);
  EXPECT_EQ(result.outcome->written.path, file("Old.archive"));
  EXPECT_THAT(prompts.asked, ElementsAre("date", "file"));
  EXPECT_TRUE(QFileInfo::exists(file("Old.archive")));
  EXPECT_THAT(liveIds(), ElementsAre("1", "2", "3"));
  EXPECT_THAT(backupReasons(), IsEmpty());
}

TEST_F(ArchiveFlow, WithRemovalConfirmedBacksUpThenRemovesThePlannedTransactions) {
  DocumentManager& manager = openHome();
  prompts.choice = ArchiveChoice{kFlowCutOff, true};
  prompts.file = file("2023");
  const ArchiveFlowResult result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::archivedAndRemoved);
  ASSERT_TRUE(result.outcome.has_value());
  EXPECT_EQ(result.outcome->removal, ArchiveRemoval{1});
  EXPECT_EQ(result.outcome->written.path, file("2023.pvdb"));
  EXPECT_THAT(prompts.asked, ElementsAre("date", "file", "remove 1"));
  EXPECT_THAT(liveIds(), ElementsAre("2", "3"));
  EXPECT_THAT(backupReasons(), ElementsAre(QStringLiteral("pre-archive")));
}

TEST_F(ArchiveFlow, CancellingAnyQuestionWritesNothing) {
  struct ArchiveFlowCase {
    const char* name;
    std::function<void(ScriptedPrompts&)> answer;
    std::vector<std::string> asked;
  };
  const std::string replace = "replace " + file("2023.pvdb").toStdString();
  const ArchiveFlowCase cases[] = {
      {"date", [](ScriptedPrompts& p) { p.choice.reset(); }, {"date"}},
      {"file", [](ScriptedPrompts& p) { p.file.reset(); }, {"date", "file"}},
      {"replace", [](ScriptedPrompts& p) { p.replace = false; }, {"date", "file", replace}},
      {"removal", [](ScriptedPrompts& p) { p.removal = false; }, {"date", "file", replace, "remove 1"}},
  };
  DocumentManager& manager = openHome();
  QFile existing(file("2023.pvdb"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("kept");
  existing.close();
  for (const ArchiveFlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompts = ScriptedPrompts();
    prompts.choice = ArchiveChoice{kFlowCutOff, true};
    prompts.file = file("2023");
    c.answer(prompts);
    const ArchiveFlowResult result = run(manager);
    EXPECT_EQ(result.kind, ArchiveFlowKind::cancelled);
    EXPECT_FALSE(result.outcome.has_value());
    EXPECT_EQ(prompts.asked, c.asked);
    EXPECT_THAT(liveIds(), ElementsAre("1", "2", "3"));
  }
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("kept"));
  EXPECT_THAT(backupReasons(), IsEmpty());
}

TEST_F(ArchiveFlow, TheOpenDocumentOrAFileHeldElsewhereFailsWithNothingWritten) {
  const QString held = file("Held.pvdb");
  makeDocument(held);
  {
    // Another live process on this computer has it open.
    Connection connection = Connection::open(held);
    connection.execute(
        "CREATE TABLE IF NOT EXISTS _pv_document_lock (id INTEGER PRIMARY KEY CHECK (id = 0), pid INTEGER NOT NULL, "
        "opened_at TEXT NOT NULL, hostname TEXT, os TEXT, machine_id TEXT, image TEXT)");
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO _pv_document_lock VALUES (0, 900, "
                                      "'2026-01-02T03:04:05.000', 'desk', 'linux', '%1', NULL)")
                           .arg(testsupport::kOurMachine));
    computer_->running[900] = QStringLiteral("pv_documents_tests");
  }
  DocumentManager& manager = openHome();
  QFile heldFile(held);
  ASSERT_TRUE(heldFile.open(QIODevice::ReadOnly));
  const QByteArray heldBytes = heldFile.readAll();
  heldFile.close();

  prompts.choice = ArchiveChoice{kFlowCutOff, true};
  prompts.file = home;
  ArchiveFlowResult result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::failed);
  EXPECT_TRUE(failedWith<DocumentIsOpenException>(result.error));

  prompts.file = held;
  result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::failed);
  EXPECT_TRUE(failedWith<DocumentLockedException>(result.error));
  ASSERT_TRUE(heldFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(heldFile.readAll(), heldBytes);

  EXPECT_THAT(liveIds(), ElementsAre("1", "2", "3"));
  EXPECT_THAT(backupReasons(), IsEmpty());
}

TEST_F(ArchiveFlow, ADamagedPlainBackupStopsTheRemoval) {
  services_->backups = std::make_shared<DamagedArchiveBackups>(backups_);
  DocumentManager& manager = openHome();
  prompts.choice = ArchiveChoice{kFlowCutOff, true};
  prompts.file = file("Old.pvdb");
  const ArchiveFlowResult result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::notRemovedNoBackup);
  ASSERT_TRUE(result.outcome.has_value());
  EXPECT_FALSE(result.outcome->removal.has_value());
  EXPECT_TRUE(QFileInfo::exists(file("Old.pvdb")));
  EXPECT_THAT(liveIds(), ElementsAre("1", "2", "3"));
}

TEST_F(ArchiveFlow, ClosingTheDocumentWhileTheArchiveIsWrittenStopsTheRemoval) {
  auto files = std::make_shared<HookedArchiveFiles>();
  services_->archiveFiles = files;
  DocumentManager& manager = openHome();
  const std::shared_ptr<AppDatabase> archived = session().database;
  files->beforeRename = [&manager] {
    QFuture<void> closing;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { closing = manager.closeDocument(); }, Qt::BlockingQueuedConnection);
    closing.waitForFinished();
  };
  prompts.choice = ArchiveChoice{kFlowCutOff, true};
  prompts.file = file("Old.pvdb");
  const ArchiveFlowResult result = run(manager);
  EXPECT_EQ(result.kind, ArchiveFlowKind::notRemovedDocumentChanged);
  EXPECT_TRUE(QFileInfo::exists(file("Old.pvdb")));
  EXPECT_NE(session().database, archived);
  EXPECT_THAT(backupReasons(), IsEmpty());
}

// The run's chain goes with the manager: the flow ends cancelled, its run
// never read.
TEST_F(ArchiveFlow, AManagerThatGoesWhileTheArchiveIsWrittenCancelsTheFlow) {
  auto files = std::make_shared<HookedArchiveFiles>();
  services_->archiveFiles = files;
  DocumentManager& manager = openHome();
  files->beforeRename = [this] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { container_.reset(); }, Qt::BlockingQueuedConnection);
  };
  prompts.choice = ArchiveChoice{kFlowCutOff, false};
  prompts.file = file("Old.pvdb");
  QFuture<ArchiveFlowResult> flow = runArchiveFlow(manager, prompts);
  EXPECT_EQ(wait(flow), nullptr);
  EXPECT_TRUE(flow.isCanceled());
  EXPECT_EQ(flow.resultCount(), 0);
}

TEST_F(ArchiveFlow, ARemovalThatFailsOrWouldChangeABalanceLeavesTheDocumentAsItWas) {
  struct ArchiveFlowCase {
    const char* name;
    std::shared_ptr<const OpeningBalances> balances;
    ArchiveFlowKind kind;
  };
  const ArchiveFlowCase cases[] = {
      {"failing", std::make_shared<FailingBalances>(), ArchiveFlowKind::notRemovedFailed},
      {"drifting", std::make_shared<DriftingBalances>(), ArchiveFlowKind::notRemovedBalance},
  };
  auto balances = std::make_shared<LedgerBalances>(interimLedgerBalances());
  services_->ledgerBalances = balances;
  DocumentManager& manager = openHome();
  for (const ArchiveFlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    balances->openingBalances = c.balances;
    prompts = ScriptedPrompts();
    prompts.choice = ArchiveChoice{kFlowCutOff, true};
    prompts.file = file("Old.pvdb");
    const ArchiveFlowResult result = run(manager);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.error != nullptr, c.kind == ArchiveFlowKind::notRemovedBalance);
    if (c.kind == ArchiveFlowKind::notRemovedBalance) {
      EXPECT_TRUE(failedWith<ArchiveInvariantViolated>(result.error));
    }
    EXPECT_TRUE(QFileInfo::exists(file("Old.pvdb")));
    EXPECT_THAT(liveIds(), ElementsAre("1", "2", "3"));
  }
  EXPECT_THAT(backupReasons(), ElementsAre(QStringLiteral("pre-archive"), QStringLiteral("pre-archive")));
}

TEST_F(ArchiveFlow, AnErrorTheFlowDoesNotKnowIsPassedOn) {
  DocumentManager& manager = openHome();
  prompts.choice = ArchiveChoice{kFlowCutOff, false};
  prompts.fileError = std::make_exception_ptr(std::runtime_error("panel failed"));
  QFuture<ArchiveFlowResult> flow = runArchiveFlow(manager, prompts);
  EXPECT_TRUE(failedWith<std::runtime_error>(wait(flow)));
}

}  // namespace
}  // namespace pv
