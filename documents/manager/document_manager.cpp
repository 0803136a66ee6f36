#include "documents/manager/document_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <typeinfo>

#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "database/access/accounts/accounts.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/seeding.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transactions_table.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/documents_state.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/file_step_hook.h"
#include "documents/lock/document_lock.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/lock/target_hold.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/open_failures.h"
#include "documents/manager/wiped_key.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"
#include "app/state/app_state.h"
#include "app/state/telemetry.h"

namespace pv {
namespace {

const char* const kDamagedText =
    "This document appears to be damaged and could not be opened safely. Use File \u25B8 Check Document, or restore "
    "a recent backup from Settings \u25B8 Backups.";
constexpr int kBackupPathHistoryLength = 3;
const QString kBackupPathHistorySetting = QStringLiteral("backup.pathHistory");

// The default document's chain stops without a word: preparation already
// said what went wrong.
struct PreparationStopped {};

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }
template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}
template <class T = void>
QFuture<T> failed(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}
template <class T = void, class E>
QFuture<T> failedWith(E error) {
  return failed<T>(std::make_exception_ptr(std::move(error)));
}

// The failure a finished future holds; a cancelled one (its continuation's
// owner went) counts as a failure too.
template <class T>
std::exception_ptr errorOf(QFuture<T> future) {
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  if (future.isCanceled()) return std::make_exception_ptr(RefDisposedException());
  return nullptr;
}

template <class E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Fails with `error` once `cleanup` has finished, however that ends.
QFuture<void> rethrowAfter(QFuture<void> cleanup, std::exception_ptr error) {
  return continueOn(std::move(cleanup), [error](const QFuture<void>&) { std::rethrow_exception(error); });
}

// On a failure of `future`, runs `cleanup`, then fails with the same error.
QFuture<void> onFailureRun(QFuture<void> future, QObject* context, std::function<QFuture<void>()> cleanup) {
  return continueOn(context, std::move(future),
                    [cleanup = std::move(cleanup)](const QFuture<void>& done) -> QFuture<void> {
                      const std::exception_ptr error = errorOf(done);
                      if (!error) return ready();
                      return rethrowAfter(cleanup(), error);
                    });
}

std::optional<QByteArray> keyCopy(const std::shared_ptr<const WipedKey>& key) {
  if (!key) return std::nullopt;
  return key->copy();
}

QString demangled(const char* name) {
  int status = 0;
  char* const readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString text = QString::fromLatin1(status == 0 && readable != nullptr ? readable : name);
  std::free(readable);  // NOLINT(cppcoreguidelines-no-malloc): the demangler's buffer
  return text.section(QStringLiteral("::"), -1);
}

// The last holder of a database may be a continuation dropped on the
// database's own worker, which cannot end its own thread: the database is
// deleted on the application's thread, and at exit, when that is gone, left
// to the process. The services it refers to stay until then.
struct DatabaseRelease {
  std::shared_ptr<DocumentManagerServices> services;
  void operator()(AppDatabase* db) const {
    QCoreApplication* const application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() != application->thread()) {
      QMetaObject::invokeMethod(
          application, [db, kept = services] { delete db; }, Qt::QueuedConnection);
      return;
    }
    if (!db->onWorkerThread()) delete db;
  }
};

struct QuickCheckRows {
  int count = 0;
  QString first;
};

}  // namespace

bool isBusyOrLocked(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError& failure) {
    return failure.primaryCode() == 5 /* SQLITE_BUSY */ || failure.primaryCode() == 6 /* SQLITE_LOCKED */;
  } catch (...) {
    return false;
  }
}

bool isAbandonedConnectionShape(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseClosedError&) {
    return true;
  } catch (...) {
    return false;
  }
}

QString errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return demangled(typeid(failure).name());
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

struct DocumentManager::OpenRun {
  QString path;
  bool allowMissingFile = false;
  bool forceIfLivenessUnknown = false;
  std::shared_ptr<const WipedKey> key;
  bool fileExists = false;
  bool stashDue = false;
  bool withJournal = true;  // an encryption journal found beside it is carried out
  std::shared_ptr<AppDatabase> db;
};

DocumentManager::DocumentManager() = default;

DocumentManager::~DocumentManager() = default;

bool DocumentManager::sameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

DocumentSession DocumentManager::build(Ref& ref) {
  if (built_) return state();
  services_ = ref.read(documentManagerServicesProvider);
  lock_ = ref.read(documentLockProvider);
  recents_ = ref.read(recentDocumentsStoreProvider);
  defaultPath_ = ref.read(defaultDocumentPathProvider);
  std::shared_ptr<AppDatabase> db = makeDatabase(defaultPath_, nullptr);
  prepareDatabaseObject(db);
  built_ = true;
  openChain_ = ready();
  lockQueue_ = ready();
  // The chain starts from the event loop: the session is not stored until
  // this build returns.
  auto start = std::make_shared<QPromise<void>>();
  start->start();
  bootChain_ = thenOn(&anchor_, start->future(), [this, db] { return runDefaultChain(db, 0); });
  QMetaObject::invokeMethod(&anchor_, [start] { start->finish(); }, Qt::QueuedConnection);
  return DocumentSession{db, QString(), false, QString::fromLatin1(kDefaultName)};
}

void DocumentManager::stopped() {
  disposed_ = true;
  if (built_ && state().database) closeDatabase(state().database);
}

std::shared_ptr<AppDatabase> DocumentManager::makeDatabase(const QString& path,
                                                           const std::shared_ptr<const WipedKey>& key) {
  const DatabaseServices services{*services_->clock, *services_->backups, *services_->importStashScrub,
                                  *services_->clientDefaults, *services_->computerClock};
  std::unique_ptr<AppDatabase> made = key ? AppDatabase::forEncryptedFile(path, key->bytes(), services)
                                          : AppDatabase::forFile(path, services);
  return std::shared_ptr<AppDatabase>(made.release(), DatabaseRelease{services_});
}

void DocumentManager::prepareDatabaseObject(const std::shared_ptr<AppDatabase>& db) {
  db->gates().armImportStashCleanup();
  // Runs on the document's worker inside the correction's own task, so no
  // other statement of the document commits while the file is copied.
  db->datesCorrection().setBackupAction(
      [backups = services_->backups, path = db->path().value_or(defaultPath_)] {
        try {
          return backups
              ->snapshotFile(path, QStringLiteral("pre-dates-correction"),
                             [](const std::function<void()>& copy) { copy(); })
              .has_value();
        } catch (...) {
          return false;
        }
      });
}

QFuture<void> DocumentManager::closeDatabase(std::shared_ptr<AppDatabase> db) {
  // A future takes one continuation: only the first close of a database
  // keeps it, and the services it refers to, alive until it has closed.
  if (!db || db->isClosed() || QCoreApplication::instance() == nullptr) {
    if (db) (void)db->close();
    return ready();
  }
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  // Watched, not continued: the close finishes on a pool thread, and a
  // watcher left unfinished at exit is dropped quietly, where a queued
  // continuation trips Qt's assertion when the application goes.
  whenFinished(db->close(), [db, services = services_, closed](const QFuture<void>&) { closed->finish(); });
  return closed->future();
}

// Every call on the lock joins one queue, so that the release of a document
// that was just left runs before it is claimed or replaced again. The calls
// hold no reference to the manager and run on when it goes.
template <class T>
QFuture<T> DocumentManager::inLockQueue(std::function<QFuture<T>()> work) {
  QObject* const application = QCoreApplication::instance();
  auto result = std::make_shared<QPromise<T>>();
  result->start();
  const QFuture<T> outcome =
      continueOn(application, lockQueue_, [work = std::move(work)](const QFuture<void>&) { return work(); });
  lockQueue_ = continueOn(application, outcome, [result](const QFuture<T>& done) {
    if (const std::exception_ptr error = errorOf(done)) {
      result->setException(error);
    } else if constexpr (!std::is_void_v<T>) {
      result->addResult(done.result());
    }
    result->finish();
  });
  return result->future();
}

QFuture<void> DocumentManager::releaseLock(const QString& path, const std::shared_ptr<const WipedKey>& key) {
  return releaseLockAfter(ready(), path, key);
}

QFuture<void> DocumentManager::releaseLockAfter(QFuture<void> closed, const QString& path,
                                                std::shared_ptr<const WipedKey> key) {
  // After the close, so that the document's own connection is not writing
  // the file.
  return inLockQueue<void>([closed, lock = lock_, path, key]() mutable {
    return continueOn(closed, [lock, path, key](const QFuture<void>&) {
      std::optional<QByteArray> bytes = keyCopy(key);
      QFuture<void> released = lock->release(path, bytes);
      if (bytes) wipeBytes(*bytes);
      return released;
    });
  });
}

QFuture<TargetHold> DocumentManager::targetHold(const QString& path,
                                                             const std::shared_ptr<const WipedKey>& key) {
  return inLockQueue<TargetHold>([lock = lock_, path, key] {
    std::optional<QByteArray> bytes = keyCopy(key);
    QFuture<TargetHold> hold = lock->targetHold(path, bytes);
    if (bytes) wipeBytes(*bytes);
    return hold;
  });
}


void DocumentManager::recordAnomaly(const QString& code, std::vector<std::pair<QString, QVariant>> data) {
  if (disposed_) return;
  if (const std::shared_ptr<CrashReporter> reporter = container().read(crashReporterProvider)) {
    reporter->recordAnomaly(code, data);
  }
}

OpenStepsHost DocumentManager::stepsHost(const QString& documentPath) {
  return OpenStepsHost{&container(), [this, guard = QPointer<QObject>(&anchor_)] { return guard && !disposed_; },
                       documentPath};
}

void DocumentManager::setOpenError(const QString& text) {
  if (!disposed_) container().set(documentOpenErrorProvider, std::optional<QString>(text));
}

QFuture<StashProbe> DocumentManager::probeStash(const QString& path, bool fileExists,
                                                const std::shared_ptr<const WipedKey>& key) {
  if (!fileExists) return ready(StashProbe::notDue);
  return services_->stashProbe->probe(path, keyCopy(key));
}

QFuture<void> DocumentManager::onOpenSnapshot(const QString& path) {
  return QtConcurrent::run([backups = services_->backups, path] {
    try {
      if (!backups->hasSnapshotToday(path)) (void)backups->snapshotFile(path, QStringLiteral("on-open"));
    } catch (...) {
      // A backup that cannot be taken is simply missing.
    }
  });
}

// ---- The default document's start-up chain.

QFuture<void> DocumentManager::runDefaultChain(std::shared_ptr<AppDatabase> db, int generation) {
  // A restore of the default document may have stopped part-way last time.
  settleInterruptedSteps(defaultPath_);
  const QFuture<DocumentMeta> entry =
      thenOn(&anchor_, prepareDefault(db, generation, true), [this, db, generation](bool prepared) {
        if (!prepared) throw PreparationStopped();
        checkAbandoned(db, generation);
        return snapshot(defaultPath_, db);
      });
  const QFuture<void> pushed = thenOn(&anchor_, entry, [this, db, generation](const DocumentMeta& meta) {
    checkAbandoned(db, generation);
    return recents_->pushRecentDocument(meta);
  });
  const QFuture<void> audited = thenOn(&anchor_, pushed, [this, db, generation] {
    checkAbandoned(db, generation);
    return services_->openSteps->checkPendingAudit(db, stepsHost(defaultPath_));
  });
  return continueOn(&anchor_, audited, [this, db, generation](const QFuture<void>& done) {
    if (const std::exception_ptr error = errorOf(done)) chainFailed(db, generation, error);
  });
}

void DocumentManager::checkAbandoned(const std::shared_ptr<AppDatabase>& db, int generation) {
  if (disposed_) throw RefDisposedException();
  if (generation_ != generation) {
    closeDatabase(db);
    throw BootGenerationSupersededException();
  }
}

void DocumentManager::chainFailed(const std::shared_ptr<AppDatabase>& db, int generation,
                                  const std::exception_ptr& error) {
  if (holds<PreparationStopped>(error) || holds<BootChainAbandoned>(error) || disposed_) return;
  if (generation_ != generation) {
    closeDatabase(db);
    if (isAbandonedConnectionShape(error)) return;
    recordAnomaly(QStringLiteral("document.boot_chain_abandoned"),
                  {{QStringLiteral("errorType"), errorTypeName(error)}});
    return;
  }
  if (const std::shared_ptr<CrashReporter> reporter = container().read(crashReporterProvider)) {
    reporter->recordError(error, QString(), CrashReportOptions{.context = std::nullopt, .fatal = false});
  }
}

QFuture<bool> DocumentManager::prepareDefault(std::shared_ptr<AppDatabase> db, std::optional<int> expectGeneration,
                                              bool quickCheck) {
  const QString path = defaultPath_;
  const bool exists = QFileInfo::exists(path);
  auto stashDue = std::make_shared<bool>(false);
  const auto postponed = [this, path, stashDue] { return *stashDue ? onOpenSnapshot(path) : ready(); };
  const QFuture<void> snapped =
      thenOn(&anchor_, probeStash(path, exists, nullptr), [this, path, exists, stashDue](StashProbe probe) {
        *stashDue = exists && probe != StashProbe::notDue;
        return exists && !*stashDue ? onOpenSnapshot(path) : ready();
      });
  const QFuture<bool> checked = thenOn(&anchor_, snapped, [this, db, quickCheck, expectGeneration] {
    return quickCheck ? quickCheckOk(db, true, expectGeneration) : ready(true);
  });
  const QFuture<bool> prepared =
      thenOn(&anchor_, checked, [this, db, path, stashDue, postponed](bool passed) -> QFuture<bool> {
        if (!passed) {
          setOpenError(QString::fromUtf8(kDamagedText));
          return continueOn(&anchor_, postponed(), [](const QFuture<void>&) { return false; });
        }
        const QFuture<void> seeded = onFailureRun(ensureSeeded(*db), &anchor_, postponed);
        const QFuture<void> reported = thenOn(&anchor_, seeded, [this, db, path] {
          return services_->openSteps->reportOpenCorrections(*db, stepsHost(path));
        });
        return thenOn(&anchor_, reported, [this, db, path, stashDue] {
          services_->openSteps->scrubImportedStash(db, stepsHost(path), *stashDue ? std::optional(path) : std::nullopt);
          return true;
        });
      });
  return continueOn(&anchor_, prepared, [db](const QFuture<bool>& done) {
    // Nothing may wait for a clean-up that will not run.
    if (!db->gates().importStashCleanupHasStarted()) db->gates().importStashCleanupFinished();
    if (const std::exception_ptr error = errorOf(done)) std::rethrow_exception(error);
    return done.result();
  });
}

QFuture<bool> DocumentManager::quickCheckOk(std::shared_ptr<AppDatabase> db, bool defaultDocument,
                                            std::optional<int> expectGeneration) {
  const QFuture<QuickCheckRows> checked = db->run<QuickCheckRows>([](Connection& connection) {
    connection.execute("PRAGMA busy_timeout=3000");
    Statement statement = connection.prepare("PRAGMA quick_check");
    QuickCheckRows rows;
    while (statement.step()) {
      if (rows.count == 0 && statement.columnName(0) == QStringLiteral("quick_check")) {
        rows.first = statement.row().text(0);
      }
      ++rows.count;
    }
    return rows;
  });
  const auto judged = [this, db, defaultDocument, expectGeneration](const QFuture<QuickCheckRows>& done) -> bool {
    std::vector<std::pair<QString, QVariant>> data;
    if (const std::exception_ptr error = errorOf(done)) {
      if (holds<BootChainAbandoned>(error)) std::rethrow_exception(error);
      // Another connection writing the document does not make it damaged.
      if (isBusyOrLocked(error)) return true;
      data.emplace_back(QStringLiteral("threw"), true);
    } else {
      const QuickCheckRows rows = done.result();
      if (rows.count == 1 && rows.first == QStringLiteral("ok")) return true;
      data.emplace_back(QStringLiteral("rowCount"), rows.count);
    }
    if (disposed_) throw RefDisposedException();
    if (expectGeneration.has_value() && *expectGeneration != generation_) {
      closeDatabase(db);
      throw BootGenerationSupersededException();
    }
    if (defaultDocument) data.emplace_back(QStringLiteral("default"), true);
    recordAnomaly(QStringLiteral("document.quick_check_failed"), std::move(data));
    return false;
  };
  return continueOn(&anchor_, checked, judged);
}

// ---- Opening.

QFuture<void> DocumentManager::openDocument(const QString& path, OpenOptions options) {
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  run->allowMissingFile = options.allowMissingFile;
  run->forceIfLivenessUnknown = options.forceIfLivenessUnknown;
  if (options.documentKey) {
    run->key = std::make_shared<const WipedKey>(*options.documentKey);
    wipeBytes(*options.documentKey);
  }
  return inOpenQueue([this, run] { return openImpl(run); });
}

// After a restore: the default document is prepared again without the
// quick check; a document file opens as usual, with the kept key only when
// the restored file has a key sidecar.
QFuture<void> DocumentManager::reopenRestored(const QString& path, const std::shared_ptr<const WipedKey>& key,
                                              bool defaultDocument) {
  if (defaultDocument) return switchToDefault(false);
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  if (key && QFileInfo::exists(DocumentBackupService::sidecarPath(path))) run->key = key;
  return openImpl(run);
}

QFuture<void> DocumentManager::inOpenQueue(std::function<QFuture<void>()> work) {
  // The caller's future is apart from the queue's, which goes on after a
  // failed open (a future takes only one continuation). A turn dropped with
  // the manager fails its caller with RefDisposedException.
  auto result = std::make_shared<QPromise<void>>();
  result->start();
  const QFuture<void> outcome =
      continueOn(&anchor_, openChain_, [work = std::move(work)](const QFuture<void>&) { return work(); });
  openChain_ = continueOn(outcome, [result](const QFuture<void>& done) {
    if (const std::exception_ptr error = errorOf(done)) result->setException(error);
    result->finish();
  });
  return result->future();
}

QFuture<void> DocumentManager::openWithinQueue(const QString& path, std::optional<QByteArray> documentKey,
                                               bool withJournal) {
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  run->withJournal = withJournal;
  if (documentKey) {
    run->key = std::make_shared<const WipedKey>(*documentKey);
    wipeBytes(*documentKey);
  }
  return openImpl(run);
}

void DocumentManager::stepReached(const char* step) const {
  if (services_) reachedStep(services_->fileSteps, step);
}

QFuture<void> DocumentManager::settleBeforeOpen(const QString& path, bool withJournal) {
  settleInterruptedSteps(path);
  if (!withJournal) return ready();
  const std::optional<std::vector<QString>> named = readEncryptionJournal(path);
  if (!named) return ready();
  if (!DocumentEncryptionService::hasPvKeys(path)) {
    // The conversion did not happen: the backups stay with the plain file.
    removeEncryptionJournal(path);
    return ready();
  }
  return thenOn(&anchor_, deletePlainBackups(*named),
                [path](const std::vector<QString>&) { removeEncryptionJournal(path); });
}

// The backups of every path the document had are plain copies: they go, each
// with its sidecar, and so do working files of backup copies that stopped
// part-way.
QFuture<std::vector<QString>> DocumentManager::deletePlainBackups(std::vector<QString> paths) {
  const std::shared_ptr<DocumentBackups> backups = container().read(backupServiceProvider);
  const QFuture<std::vector<QString>> deleted = runInBackground([backups, paths, steps = services_->fileSteps] {
       std::vector<QString> undeleted;
       for (const QString& path : paths) {
         for (const BackupEntry& entry : backups->list(path)) {
           if (!DocumentBackups::deleteBackup(entry.path)) undeleted.push_back(entry.path);
           reachedStep(steps, "plain backup deleted");
         }
         for (const QString& leftover : backups->leftoverWorkingFiles(path)) {
           if (!QFile::remove(leftover)) undeleted.push_back(leftover);
         }
       }
       return undeleted;
     });
  return thenOn(&anchor_, deleted, [this](const std::vector<QString>& undeleted) {
    if (!disposed_) bumpBackupEpoch(container());
    return undeleted;
  });
}

QFuture<void> DocumentManager::openImpl(std::shared_ptr<OpenRun> run) {
  const DocumentSession& current = state();
  if (!current.path.isEmpty() && sameFile(current.path, run->path)) return ready();
  if (!run->key && sameFile(run->path, defaultPath_)) {
    if (current.path.isEmpty()) {
      openHome();
      return ready();
    }
    return thenOn(&anchor_, closeDocument(), [this] { openHome(); });
  }
  return thenOn(&anchor_, settleBeforeOpen(run->path, run->withJournal), [this, run] { return openSettled(run); });
}

QFuture<void> DocumentManager::openSettled(std::shared_ptr<OpenRun> run) {
  if (!run->allowMissingFile && !QFileInfo::exists(run->path)) return failedWith(DocumentMissingException(run->path));
  const bool encrypted = QFileInfo::exists(DocumentBackupService::sidecarPath(run->path));
  if (encrypted && !run->key) return failedWith(DocumentRequiresPasswordException(run->path));
  if (!encrypted) run->key.reset();
  run->fileExists = QFileInfo::exists(run->path);
  const auto postponed = [this, run] { return run->stashDue ? onOpenSnapshot(run->path) : ready(); };

  const QFuture<void> snapped =
      thenOn(&anchor_, probeStash(run->path, run->fileExists, run->key), [this, run](StashProbe probe) {
        run->stashDue = run->fileExists && probe != StashProbe::notDue;
        return run->fileExists && !run->stashDue ? onOpenSnapshot(run->path) : ready();
      });
  const QFuture<void> acquired = thenOn(&anchor_, snapped, [this, run, postponed] {
    QFuture<void> claimed =
        inLockQueue<void>([lock = lock_, path = run->path, key = run->key, force = run->forceIfLivenessUnknown] {
          std::optional<QByteArray> bytes = keyCopy(key);
          QFuture<void> acquiring = lock->acquire(path, bytes, force);
          if (bytes) wipeBytes(*bytes);
          return acquiring;
        });
    return onFailureRun(claimed, &anchor_, postponed);
  });
  const QFuture<void> prepared = thenOn(&anchor_, acquired, [this, run] { return prepareOpened(run); });
  return thenOn(&anchor_, prepared, [this, run, postponed] {
    try {
      (void)activate(DocumentSession{run->db, run->path, false, documentNameOf(run->path)}, run->key);
    } catch (...) {
      run->db->gates().importStashCleanupFinished();
      return rethrowAfter(postponed(), std::current_exception());
    }
    return afterActivation(run);
  });
}

QFuture<void> DocumentManager::prepareOpened(std::shared_ptr<OpenRun> run) {
  const auto undo = [this, run] {
    return thenOn(&anchor_, releaseLockAfter(closeDatabase(run->db), run->path, run->key),
                  [this, run] { return run->stashDue ? onOpenSnapshot(run->path) : ready(); });
  };
  try {
    run->db = makeDatabase(run->path, run->key);
    prepareDatabaseObject(run->db);
  } catch (...) {
    return rethrowAfter(undo(), std::current_exception());
  }
  const QFuture<void> seeded = thenOn(&anchor_, quickCheckOk(run->db, false, std::nullopt), [run](bool passed) {
    if (!passed) throw DocumentCorruptException(run->path);
    return ensureSeeded(*run->db);
  });
  const QFuture<void> steps = thenOn(&anchor_, seeded, [this, run] {
    return services_->openSteps->reportOpenCorrections(*run->db, stepsHost(run->path));
  });
  return onFailureRun(steps, &anchor_, undo);
}

QFuture<void> DocumentManager::afterActivation(std::shared_ptr<OpenRun> run) {
  services_->openSteps->scrubImportedStash(run->db, stepsHost(run->path),
                                           run->stashDue ? std::optional(run->path) : std::nullopt);
  const QFuture<DocumentMeta> entry = thenOn(&anchor_, trackBackupPathHistory(run->db, run->path),
                                             [this, run] { return snapshot(run->path, run->db); });
  const QFuture<void> pushed =
      thenOn(&anchor_, entry, [this](const DocumentMeta& meta) { return recents_->pushRecentDocument(meta); });
  return thenOn(&anchor_, pushed, [this, run] {
    // The list was read when the session changed, before this entry was written.
    if (!disposed_) rereadRecentDocuments(container());
    return services_->openSteps->checkPendingAudit(run->db, stepsHost(run->path));
  });
}

QFuture<void> DocumentManager::trackBackupPathHistory(std::shared_ptr<AppDatabase> db, const QString& path) {
  return thenOn(&anchor_, db->getSetting(kBackupPathHistorySetting), [db, path](const std::optional<QString>& stored) {
    std::vector<QString> history;
    if (stored.has_value()) {
      const nlohmann::json parsed = nlohmann::json::parse(stored->toStdString(), nullptr, false);
      const auto isText = [](const nlohmann::json& entry) { return entry.is_string(); };
      if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), isText)) {
        for (const auto& entry : parsed) history.push_back(QString::fromStdString(entry.get<std::string>()));
      }
    }
    if (!history.empty() && history.front() == path) return ready();
    nlohmann::json next = nlohmann::json::array({path.toStdString()});
    for (const QString& entry : history) {
      if (entry != path && static_cast<int>(next.size()) < kBackupPathHistoryLength) {
        next.push_back(entry.toStdString());
      }
    }
    return db->setSetting(kBackupPathHistorySetting, QString::fromStdString(next.dump()));
  });
}

QFuture<DocumentMeta> DocumentManager::snapshot(const QString& path, std::shared_ptr<AppDatabase> db) {
  auto entry = std::make_shared<DocumentMeta>();
  entry->path = path;
  entry->name = documentNameOf(path);
  entry->lastOpened = services_->clientDefaults->now();
  // The counts in this order, in SQL: the same rows as the live watches'
  // first values, without mapping the whole ledger. A failed one, and one
  // not read after it, stay none.
  const QFuture<void> counted = continueOn(&anchor_, accountCount(*db), [db, entry](const QFuture<qint64>& accounts) {
    if (!holdsValue(accounts)) return ready();
    entry->accounts = accounts.result();
    return continueOn(transactionCount(*db), [entry](const QFuture<qint64>& transactions) {
      if (holdsValue(transactions)) entry->transactions = transactions.result();
    });
  });
  const QFuture<std::optional<QString>> uid = continueOn(
      &anchor_, counted, [this, db](const QFuture<void>&) { return services_->registry->readLocalDocumentUid(*db); });
  return continueOn(&anchor_, uid, [entry](const QFuture<std::optional<QString>>& read) {
    if (holdsValue(read)) entry->documentUid = read.result();
    return *entry;
  });
}

QFuture<void> DocumentManager::activate(DocumentSession next, std::shared_ptr<const WipedKey> nextKey) {
  const DocumentSession previous = state();
  const std::shared_ptr<const WipedKey> previousKey = activeKey_;
  ++generation_;
  activeKey_ = std::move(nextKey);
  setState(next);
  const QFuture<void> closed = previous.database && previous.database != next.database
                                   ? closeDatabase(previous.database)
                                   : ready();
  if (!previous.path.isEmpty() && previous.path != next.path) {
    return releaseLockAfter(closed, previous.path, previousKey);
  }
  return closed;
}

// ---- New, close, home and copies.

QFuture<void> DocumentManager::newDocument(const QString& path) {
  const auto isOpen = [this, path] {
    // The default document is always open, underneath the welcome page too.
    return sameFile(state().path, path) || sameFile(defaultPath_, path);
  };
  if (isOpen()) return failedWith(DocumentIsOpenException(path));
  // Another process's document is never deleted under it.
  return thenOn(&anchor_, targetHold(path, nullptr), [this, path, isOpen](TargetHold hold) {
    refuseHeldTarget(path, hold);
    if (isOpen()) throw DocumentIsOpenException(path);
    for (const char* suffix : {"", "-wal", "-shm", ".pvkeys"}) {
      const QString file = path + QString::fromLatin1(suffix);
      if (QFileInfo::exists(file) && !QFile::remove(file)) {
        throw FileSystemException("could not delete the file", file);
      }
    }
    OpenOptions created;
    created.allowMissingFile = true;
    return openDocument(path, std::move(created));
  });
}

QFuture<void> DocumentManager::closeDocument() { return switchToDefault(true); }

QFuture<void> DocumentManager::switchToDefault(bool closedPlaceholder) {
  std::shared_ptr<AppDatabase> db;
  try {
    db = makeDatabase(defaultPath_, nullptr);
    prepareDatabaseObject(db);
  } catch (...) {
    return failed(std::current_exception());
  }
  return continueOn(
      &anchor_, prepareDefault(db, std::nullopt, closedPlaceholder),
      [this, db, closedPlaceholder](const QFuture<bool>& prepared) -> QFuture<void> {
        if (const std::exception_ptr error = errorOf(prepared)) {
          closeDatabase(db);
          return failed(error);
        }
        (void)activate(DocumentSession{db, QString(), closedPlaceholder, QString::fromLatin1(kDefaultName)}, nullptr);
        return closedPlaceholder && prepared.result()
                   ? services_->openSteps->checkPendingAudit(db, stepsHost(defaultPath_))
                   : ready();
      });
}

void DocumentManager::openHome() {
  const DocumentSession current = state();
  if (!current.closed) return;
  setState(DocumentSession{current.database, QString(), false, QString::fromLatin1(kDefaultName)});
}

QFuture<bool> DocumentManager::saveAsCopy(const QString& target) {
  const DocumentSession session = state();
  const QString source = session.path.isEmpty() ? defaultPath_ : session.path;
  if (sameFile(target, source)) return failedWith<bool>(DocumentIsOpenException(target));
  const std::shared_ptr<const WipedKey> key = activeKey_;
  const std::shared_ptr<AppDatabase> db = session.database;
  const QFuture<bool> cleaned = thenOn(&anchor_, targetHold(target, key), [db, target](TargetHold hold) {
    refuseHeldTarget(target, hold);
    return db->gates().waitForImportStashCleanup();
  });
  return thenOn(&anchor_, cleaned, [this, db, key, source, target](bool stillOpen) -> QFuture<bool> {
    if (!stillOpen) return ready(false);
    const QFuture<void> checkpointed =
        db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
    const QFuture<void> copied = thenOn(&anchor_, checkpointed, [backups = services_->backups, source, target] {
      return QtConcurrent::run([backups, source, target] { backups->copyDocumentUnit(source, target, true); });
    });
    const QFuture<void> released = thenOn(&anchor_, copied, [this, key, target] { return releaseLock(target, key); });
    const QFuture<void> opened = thenOn(&anchor_, released, [this, key, target] {
      OpenOptions options;
      if (key && QFileInfo::exists(DocumentBackupService::sidecarPath(target))) options.documentKey = key->copy();
      return openDocument(target, std::move(options));
    });
    return thenOn(&anchor_, opened, [] { return true; });
  });
}

QFuture<std::shared_ptr<const ReplacedDocumentFile>> DocumentManager::captureForReplacement(
    const QString& documentUid) {
  const DocumentSession session = state();
  const std::shared_ptr<const WipedKey> key = activeKey_;
  return thenOn(
      &anchor_, services_->registry->readLocalDocumentUid(*session.database),
      [session, key, documentUid](const std::optional<QString>& local) {
        std::shared_ptr<const ReplacedDocumentFile> file;
        if (local != documentUid) return file;
        file = std::make_shared<const ReplacedDocumentFile>(ReplacedDocumentFile{
            session.path.isEmpty() ? std::nullopt : std::optional(session.path),
            key ? std::make_shared<const WipedKey>(key->bytes()) : nullptr, documentUid});
        return file;
      });
}

QFuture<void> DocumentManager::unbindReplacedFile(std::shared_ptr<const ReplacedDocumentFile> file) {
  const QString path = file->path.value_or(defaultPath_);
  std::shared_ptr<AppDatabase> db;
  try {
    db = makeDatabase(path, file->key);
  } catch (...) {
    return failed(std::current_exception());
  }
  const std::shared_ptr<DocumentRegistry> registry = services_->registry;
  const QFuture<void> cleared = thenOn(&anchor_, registry->clearLocalDocumentUid(*db), [registry, db, file] {
    return registry->clearFileSide(*db, file->documentUid);
  });
  return continueOn(&anchor_, cleared, [this, db, path](const QFuture<void>& done) -> QFuture<void> {
    if (const std::exception_ptr error = errorOf(done)) {
      closeDatabase(db);
      return failed(error);
    }
    return thenOn(&anchor_, db->close(), [this, db, path] { return recents_->clearRecentDocumentUid(path); });
  });
}

}  // namespace pv
