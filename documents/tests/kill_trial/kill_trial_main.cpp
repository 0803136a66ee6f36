// A child process for the kill trials: it runs one operation on a document
// through the document manager and ends itself with SIGKILL at a chosen
// file step, or checks what such a process left.
//
//   pv_documents_kill_trial make <folder> <transactions>
//   pv_documents_kill_trial prepare <folder> <scenario>
//   pv_documents_kill_trial run <folder> <scenario> <step>   (0: never)
//   pv_documents_kill_trial check <folder> <scenario>
//
// The folder holds "support" (the application-support directory) and
// "docs/Budget.pvdb". Scenarios: enable (encryption of the plain document),
// change-password, restore-plain (a plain copy over the encrypted document)
// and restore-encrypted (an encrypted backup over it). prepare writes
// "trial.json": the outcomes a survivor may have, each a password (none
// for plain) and the transactions it holds. run prints "operation started"
// once the document is open, then each step it reaches as
// "step <n> <name>" and, when it was not ended, "steps <n>". check opens
// the survivor as the application would and prints "ok <outcome>" or
// "fault: <what>" (exit 1). The key derivation is a cheap stand-in.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json_text.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/commands/document_commands.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/crypto/tests/crypto_fakes.h"
#include "documents/documents_state.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_files.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/file_step_hook.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/interim_services.h"
#include "documents/manager/manager_services.h"
#include "documents/tests/process_exit.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"

namespace pv {
namespace {

const QByteArray kOldPassword = "correct horse";
const QByteArray kNewPassword = "battery staple";
const QByteArray kOldRecoveryCode(15, '\x2a');
const QByteArray kNewRecoveryCode(15, '\x11');
constexpr int kLaterTransactions = 3;

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ends the process at the armed step, once that step's change is on disk.
class KillingSteps final : public FileStepHook {
 public:
  void arm(int killAt) {
    killAt_ = killAt;
    armed_ = true;
  }
  void reached(const char* step) const override {
    if (!armed_) return;
    const int n = ++count_;
    std::printf("step %d %s\n", n, step);
    std::fflush(stdout);
    if (n == killAt_) std::raise(SIGKILL);
  }
  [[nodiscard]] int count() const { return count_; }

 private:
  std::atomic<bool> armed_{false};
  int killAt_ = 0;
  mutable std::atomic<int> count_{0};
};

SharedSecret secret(const QByteArray& bytes) { return std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes)); }

template <class T>
T await(QFuture<T> future) {
  QElapsedTimer waited;
  waited.start();
  while (!future.isFinished()) {
    if (waited.elapsed() > 600'000) throw Fault("an operation did not finish within ten minutes");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  future.waitForFinished();  // rethrows a failure
  if constexpr (!std::is_void_v<T>) return future.result();
}

std::string textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The document manager over the trial folder, with this process's steps
// heard by `steps`.
class World {
 public:
  World(const QString& folder, std::shared_ptr<KillingSteps> steps) : folder_(folder), steps_(std::move(steps)) {
    const QString support = QDir(folder).filePath(QStringLiteral("support"));
    QDir().mkpath(support);
    auto clock = std::make_shared<SystemClock>();
    std::shared_ptr<const FileStepHook> hook = steps_;
    auto backups = std::make_shared<DocumentBackups>(support, *clock, systemBackupFiles(), hook);
    std::shared_ptr<DocumentManagerServices> services = defaultDocumentManagerServices(backups);
    services->fileSteps = hook;
    auto sodium = std::make_shared<const Sodium>(std::make_shared<const SodiumSecureRandom>(),
                                                 std::make_shared<const testing::CheapPasswordHash>());
    auto service = std::make_shared<const DocumentEncryptionService>(std::make_shared<const LocalEncryptionFiles>(), hook);
    std::vector<Override> overrides{
        Override::of(applicationSupportDirectoryProvider,
                     ComputedProvider<QString>(QStringLiteral("support"), [support](Ref&) { return support; })),
        Override::of(backupServiceProvider,
                     ComputedProvider<std::shared_ptr<DocumentBackups>>(
                         QStringLiteral("backups"), [backups, clock](Ref&) { return backups; })),
        Override::of(documentManagerServicesProvider,
                     ComputedProvider<std::shared_ptr<DocumentManagerServices>>(
                         QStringLiteral("services"), [services](Ref&) { return services; })),
        Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                         QStringLiteral("sodium"),
                                         [sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                           return QtFuture::makeReadyFuture(sodium);
                                         })),
        Override::of(documentEncryptionServiceProvider,
                     ComputedProvider<std::shared_ptr<const DocumentEncryptionService>>(
                         QStringLiteral("service"), [service](Ref&) { return service; })),
        documentManagerOverride(),
    };
    container_ = std::make_unique<StateContainer>(std::move(overrides));
    sessions_ = container_->listen(
        documentManagerProvider,
        [this](const DocumentSession*, const DocumentSession& now) {
          if (now.database) opened_.push_back(now.database);
        },
        true);
    await(manager().defaultDocumentChain());
    sodium_ = sodium;
  }
  ~World() {
    try {
      end();
    } catch (...) {  // a command that failed already reports its own fault
    }
  }

  // Ends the manager and waits until every document it opened has closed
  // and gone, with its worker thread. A close waits for the document's
  // background work, which goes on through this event loop: a process that
  // leaves before that exits while a worker still closes its connection.
  void end() {
    if (!container_) return;
    sessions_.cancel();
    container_.reset();
    QElapsedTimer waited;
    waited.start();
    // A database may go on its worker's thread with nothing posted here: the
    // loop sleeps until an event comes, and at least this timer wakes it.
    QTimer wake;
    wake.start(10);
    while (std::any_of(opened_.begin(), opened_.end(), [](const auto& db) { return !db.expired(); })) {
      if (waited.elapsed() > 60'000) throw Fault("a document did not close within a minute");
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  DocumentManager& manager() { return documentManagerOf(*container_); }
  DocumentSession session() { return container_->read(documentManagerProvider); }
  [[nodiscard]] QString document() const { return QDir(folder_).filePath(QStringLiteral("docs/Budget.pvdb")); }
  [[nodiscard]] QString file(const QString& name) const { return QDir(folder_).filePath(name); }

  void openWith(const std::optional<QByteArray>& password) {
    OpenOptions options;
    if (password) options.documentKey = unlock(*password);
    await(manager().openDocument(document(), std::move(options)));
  }
  [[nodiscard]] QByteArray unlock(const QByteArray& password) {
    const SharedSecret key = await(manager().unlockWithPassword(document(), secret(password)));
    return {reinterpret_cast<const char*>(key->data()), static_cast<qsizetype>(key->size())};
  }
  [[nodiscard]] bool unlocksFile(const QString& sidecar, const QByteArray& password) const {
    try {
      const PvKeysContainer container = PvKeysContainer::deserialize(LocalEncryptionFiles().readAll(sidecar));
      (void)unwrapDocumentKey(*sodium_, container, password, SlotType::password);
      return true;
    } catch (...) {
      return false;
    }
  }

  template <class T, class Work>
  T onDocument(Work work) {
    return await(session().database->run<T>(std::move(work)));
  }
  // "<count>/<sum of ids>" of the open document's transactions.
  QString fingerprint() {
    return onDocument<QString>([](Connection& connection) {
      Statement read = connection.prepare("SELECT count(*), coalesce(sum(id), 0) FROM transactions");
      (void)read.step();
      return QStringLiteral("%1/%2").arg(read.row().integer(0)).arg(read.row().integer(1));
    });
  }
  void addTransactions(int count) {
    onDocument<void>([count](Connection& connection) {
      connection.execute("BEGIN");
      for (int i = 0; i < count; ++i) {
        connection.execute("INSERT INTO transactions (account_id, date, type, amount) "
                           "VALUES ((SELECT min(id) FROM accounts), 1717236000, 1, '-1')");
      }
      connection.execute("COMMIT");
    });
  }

 private:
  QString folder_;
  std::shared_ptr<KillingSteps> steps_;
  std::shared_ptr<const Sodium> sodium_;
  std::unique_ptr<StateContainer> container_;
  StateSubscription sessions_;
  std::vector<std::weak_ptr<AppDatabase>> opened_;
};

// A command's end: its documents closed before the process exits.
int done(World& world) {
  world.end();
  return 0;
}

struct Outcome {
  std::string password;  // empty: plain
  std::string fingerprint;
};

void writeTrial(const QString& folder, const std::vector<Outcome>& outcomes, const QString& backup) {
  nlohmann::ordered_json trial;
  trial["outcomes"] = nlohmann::ordered_json::array();
  for (const Outcome& outcome : outcomes) {
    trial["outcomes"].push_back({{"password", outcome.password}, {"fingerprint", outcome.fingerprint}});
  }
  trial["backup"] = backup.toStdString();
  QFile file(QDir(folder).filePath(QStringLiteral("trial.json")));
  if (!file.open(QIODevice::WriteOnly)) throw Fault("cannot write trial.json");
  file.write(QByteArray::fromStdString(dumpJson(trial, 2)));
}

nlohmann::json readTrial(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("trial.json")));
  if (!file.open(QIODevice::ReadOnly)) throw Fault("cannot read trial.json");
  return parseJsonOrThrow(file.readAll().toStdString());
}

int make(const QString& folder, int transactions) {
  const auto steps = std::make_shared<KillingSteps>();
  World world(folder, steps);
  QDir().mkpath(QFileInfo(world.document()).absolutePath());
  await(world.manager().newDocument(world.document()));
  world.onDocument<void>([](Connection& connection) {
    connection.execute("INSERT INTO accounts (name) VALUES ('Checking')");
  });
  world.addTransactions(transactions);
  return done(world);
}

int prepare(const QString& folder, const std::string& scenario) {
  const auto steps = std::make_shared<KillingSteps>();
  World world(folder, steps);
  world.openWith(std::nullopt);
  const std::string before = world.fingerprint().toStdString();
  if (scenario == "enable") {
    // A plain backup besides the one taken at open.
    if (!await(world.manager().manualSnapshot())) throw Fault("no manual backup");
    writeTrial(folder, {{"", before}, {kOldPassword.toStdString(), before}}, {});
    return done(world);
  }
  QString backup;
  if (scenario == "restore-plain") {
    world.onDocument<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
    backup = world.file(QStringLiteral("docs/Earlier.pvdb"));
    (void)DocumentBackups::copyDocument(world.document(), backup);
  }
  (void)await(world.manager().enableEncryption(secret(kOldPassword), secret(kOldRecoveryCode)));
  if (scenario == "change-password") {
    writeTrial(folder, {{kOldPassword.toStdString(), before}, {kNewPassword.toStdString(), before}}, {});
    return done(world);
  }
  if (scenario == "restore-encrypted") {
    const std::optional<QString> taken = await(world.manager().manualSnapshot());
    if (!taken) throw Fault("no manual backup");
    backup = *taken;
  }
  if (scenario != "restore-plain" && scenario != "restore-encrypted") throw Fault("unknown scenario");
  world.addTransactions(kLaterTransactions);
  const std::string later = world.fingerprint().toStdString();
  const std::string restoredPassword = scenario == "restore-plain" ? "" : kOldPassword.toStdString();
  writeTrial(folder, {{kOldPassword.toStdString(), later}, {restoredPassword, before}}, backup);
  return done(world);
}

int run(const QString& folder, const std::string& scenario, int killAt) {
  const nlohmann::json trial = readTrial(folder);
  const auto steps = std::make_shared<KillingSteps>();
  World world(folder, steps);
  world.openWith(scenario == "enable" ? std::nullopt : std::optional(kOldPassword));
  steps->arm(killAt);
  // For a parent that ends the process at a moment of its own choosing.
  std::printf("operation started\n");
  std::fflush(stdout);
  if (scenario == "enable") {
    (void)await(world.manager().enableEncryption(secret(kOldPassword), secret(kOldRecoveryCode)));
  } else if (scenario == "change-password") {
    await(world.manager().changePassword(secret(kOldPassword), secret(kNewPassword), secret(kNewRecoveryCode)));
  } else {
    await(world.manager().restoreFromBackup(QString::fromStdString(trial["backup"].get<std::string>())));
  }
  std::printf("steps %d\n", steps->count());
  return done(world);
}

// The files beside the document that only an unfinished step leaves.
void expectNoWorkingFiles(const QString& document) {
  for (const char* suffix : {".pvkeys.tmp", ".pvkeys.bak", ".tmp-encrypting", ".restore.tmp", ".encryption-journal",
                             ".encryption-journal.tmp"}) {
    if (QFileInfo::exists(document + QLatin1String(suffix))) throw Fault(std::string("left behind: ") + suffix);
  }
}

// Every file below `folder` that is a plain SQLite database.
std::vector<QString> plainCopiesBelow(const QString& folder) {
  std::vector<QString> found;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (documentHead(file) == DocumentHead::plain) found.push_back(file);
  }
  return found;
}

int check(const QString& folder, const std::string& scenario) {
  const nlohmann::json trial = readTrial(folder);
  const auto steps = std::make_shared<KillingSteps>();
  World world(folder, steps);
  const QString document = world.document();

  // As the welcome page or the menu would open it.
  bool needsPassword = false;
  std::optional<QString> failure;
  OpenCallbacks callbacks;
  callbacks.onError = [&](const QString& text) { failure = text; };
  callbacks.onLockUncertain = [&](const QString&) { failure = QStringLiteral("the lock could not be judged"); };
  callbacks.onNeedsPassword = [&](const QString&) { needsPassword = true; };
  await(openExistingDocument(world.manager(), document, callbacks));
  if (failure) throw Fault("the document does not open: " + failure->toStdString());
  std::string password;
  if (needsPassword) {
    for (const QByteArray& candidate : {kNewPassword, kOldPassword}) {
      try {
        OpenOptions options;
        options.documentKey = world.unlock(candidate);
        await(world.manager().openDocument(document, std::move(options)));
        password = candidate.toStdString();
        break;
      } catch (const DecryptionFailedException&) {
      }
    }
    if (password.empty()) throw Fault("neither password opens the document");
  }
  if (world.session().path != document) throw Fault("the document is not the open one");

  const QString integrity = world.onDocument<QString>([](Connection& connection) {
    Statement check = connection.prepare("PRAGMA integrity_check");
    (void)check.step();
    return check.row().text(0);
  });
  if (integrity != QStringLiteral("ok")) throw Fault("integrity_check: " + integrity.toStdString());
  const std::string fingerprint = world.fingerprint().toStdString();
  // The outcomes are the state before the operation and the one after it.
  std::optional<std::size_t> outcome;
  for (std::size_t i = 0; i < trial["outcomes"].size(); ++i) {
    const auto& each = trial["outcomes"][i];
    if (each["password"] == password && each["fingerprint"] == fingerprint) outcome = i;
  }
  if (!outcome) throw Fault("unexpected outcome: password '" + password + "', transactions " + fingerprint);

  expectNoWorkingFiles(document);
  const bool encrypted = DocumentEncryptionService::hasPvKeys(document);
  if (encrypted != !password.empty()) throw Fault("the key sidecar does not match the file");
  if (encrypted && (scenario == "enable" || scenario == "change-password")) {
    for (const QString& below : {world.file(QStringLiteral("docs")),
                                 world.file(QStringLiteral("support/Pennyvane/ExternalBackups"))}) {
      const std::vector<QString> plain = plainCopiesBelow(below);
      if (!plain.empty()) throw Fault("a plain copy remains: " + plain.front().toStdString());
    }
  }
  if (password == kNewPassword.toStdString()) {
    // The old slots went with the change; the document's backups keep their
    // own sidecars by design and are not looked at here.
    QDirIterator sidecars(world.file(QStringLiteral("docs")), {QStringLiteral("Budget.pvdb.pvkeys*")}, QDir::Files);
    while (sidecars.hasNext()) {
      const QString sidecar = sidecars.next();
      if (world.unlocksFile(sidecar, kOldPassword)) throw Fault("the old password still opens " + sidecar.toStdString());
    }
  }
  std::printf("ok %s\n", *outcome == 0 ? "before" : "after");
  return done(world);
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments();
  try {
    if (args.size() >= 4 && args[1] == u"make") return make(args[2], args[3].toInt());
    if (args.size() >= 4 && args[1] == u"prepare") return prepare(args[2], args[3].toStdString());
    if (args.size() >= 5 && args[1] == u"run") return run(args[2], args[3].toStdString(), args[4].toInt());
    if (args.size() >= 4 && args[1] == u"check") return check(args[2], args[3].toStdString());
  } catch (const Fault& fault) {
    std::printf("fault: %s\n", fault.what());
    return 1;
  } catch (...) {
    std::printf("fault: %s\n", textOf(std::current_exception()).c_str());
    return 1;
  }
  std::fprintf(stderr, "usage: make|prepare|run|check <folder> ...\n");
  return 2;
}

}  // namespace
}  // namespace pv

int main(int argc, char** argv) {
  const int code = pv::main(argc, argv);
  pv::testsupport::awaitOtherThreadsEnded();
  return code;
}
