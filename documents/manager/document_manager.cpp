#include "documents/manager/document_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <type_traits>

#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "documents/archive/archive_removal.h"
#include "documents/archive/archive_writer.h"
#include "documents/backups/backup_service.h"
#include "documents/documents_state.h"
#include "documents/encryption/encryption_chains.h"
#include "documents/encryption/protection_reconcile.h"
#include "documents/file_step_hook.h"
#include "documents/lock/document_lock.h"
#include "documents/lock/target_hold.h"
#include "documents/manager/archive_chain.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/copies_chain.h"
#include "documents/manager/default_document_chain.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/open_chain.h"
#include "documents/manager/restore_chain.h"
#include "documents/manager/session_backups.h"
#include "documents/manager/wiped_key.h"
#include "documents/recents/recent_documents.h"

namespace pv {
namespace {

using chain::errorOf;
using chain::keyCopy;
using chain::ready;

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

}  // namespace

QString ManagerPort::sessionFile() const {
  const QString& path = session().path;
  return path.isEmpty() ? defaultPath() : path;
}

DocumentManager::DocumentManager() = default;

DocumentManager::~DocumentManager() = default;

QFuture<void> DocumentManager::reconcileProtectionForActiveDocument() {
  return reconcileProtectionOfOpenDocument(container());
}

bool DocumentManager::sameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// ---- The session.

DocumentSession DocumentManager::build(Ref& ref) {
  if (built_) return state();
  services_ = ref.read(documentManagerServicesProvider);
  lock_ = ref.read(documentLockProvider);
  recents_ = ref.read(recentDocumentsStoreProvider);
  defaultPath_ = ref.read(defaultDocumentPathProvider);
  std::shared_ptr<AppDatabase> db = database(defaultPath_, nullptr, true);
  built_ = true;
  openChain_ = ready();
  lockQueue_ = ready();
  // The chain starts from the event loop: the session is not stored until
  // this build returns.
  auto start = std::make_shared<QPromise<void>>();
  start->start();
  bootChain_ = thenOn(&anchor_, start->future(), [this, db] { return runDefaultChain(*this, db, 0); });
  QMetaObject::invokeMethod(&anchor_, [start] { start->finish(); }, Qt::QueuedConnection);
  return DocumentSession{db, QString(), false, QString::fromLatin1(kDefaultName)};
}

void DocumentManager::stopped() {
  disposed_ = true;
  if (built_ && state().database) closeDatabase(state().database);
}

std::shared_ptr<AppDatabase> DocumentManager::database(const QString& path,
                                                       const std::shared_ptr<const WipedKey>& key, bool prepared) {
  const DatabaseServices services{*services_->clock, *services_->backups, *services_->importStashScrub,
                                  *services_->clientDefaults, *services_->computerClock};
  std::unique_ptr<AppDatabase> made = key ? AppDatabase::forEncryptedFile(path, key->bytes(), services)
                                          : AppDatabase::forFile(path, services);
  std::shared_ptr<AppDatabase> db(made.release(), DatabaseRelease{services_});
  if (!prepared) return db;
  db->gates().armImportStashCleanup();
  // Runs on the document's worker inside the correction's own task, so no
  // other statement of the document commits while the file is copied.
  // The stash is cleaned first, so that the copy holds none; the action
  // belongs to the database, which it may reach by address.
  const QString backupPath = db->path().value_or(defaultPath_);
  db->datesCorrection().setBackupAction([backups = services_->backups, path = backupPath, steps = services_->openSteps,
                                         host = stepsHost(backupPath), raw = db.get()] {
    try {
      if (steps && !steps->cleanBeforeDatesBackup(*raw, host)) return false;
      return backups
          ->snapshotFile(path, QStringLiteral("pre-dates-correction"),
                         [](const std::function<void()>& copy) { copy(); })
          .has_value();
    } catch (...) {
      return false;
    }
  });
  return db;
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

QFuture<void> DocumentManager::activate(DocumentSession next, std::shared_ptr<const WipedKey> nextKey) {
  const DocumentSession previous = state();
  const std::shared_ptr<const WipedKey> previousKey = activeKey_;
  ++generation_;
  activeKey_ = std::move(nextKey);
  // The new session is stored before its listeners are told; a listener's
  // fault must not keep the previous document open and locked, so it is
  // passed on only once the previous one's close and release have started.
  std::exception_ptr listenerFault;
  try {
    setState(next);
  } catch (...) {
    listenerFault = std::current_exception();
  }
  QFuture<void> closed = previous.database && previous.database != next.database
                             ? closeDatabase(previous.database)
                             : ready();
  if (!previous.path.isEmpty() && previous.path != next.path) {
    closed = releaseLockAfter(closed, previous.path, previousKey);
  }
  if (listenerFault) std::rethrow_exception(listenerFault);
  return closed;
}

void DocumentManager::openHome() {
  const DocumentSession current = state();
  if (!current.closed) return;
  setState(DocumentSession{current.database, QString(), false, QString::fromLatin1(kDefaultName)});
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

QFuture<void> DocumentManager::acquireLock(const QString& path, const std::shared_ptr<const WipedKey>& key,
                                           bool force) {
  return inLockQueue<void>([lock = lock_, path, key, force] {
    std::optional<QByteArray> bytes = keyCopy(key);
    QFuture<void> acquiring = lock->acquire(path, bytes, force);
    if (bytes) wipeBytes(*bytes);
    return acquiring;
  });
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

QFuture<TargetHold> DocumentManager::targetHold(const QString& path, const std::shared_ptr<const WipedKey>& key) {
  return inLockQueue<TargetHold>([lock = lock_, path, key] {
    std::optional<QByteArray> bytes = keyCopy(key);
    QFuture<TargetHold> hold = lock->targetHold(path, bytes);
    if (bytes) wipeBytes(*bytes);
    return hold;
  });
}

void DocumentManager::stepReached(const char* step) const {
  if (services_) reachedStep(services_->fileSteps, step);
}

OpenStepsHost DocumentManager::stepsHost(const QString& documentPath) {
  return OpenStepsHost{&container(), [this, guard = QPointer<QObject>(&anchor_)] { return guard && !disposed_; },
                       documentPath};
}

void DocumentManager::recordAnomaly(const QString& code, std::vector<std::pair<QString, QVariant>> data) {
  if (disposed_) return;
  if (const std::shared_ptr<CrashReporter> reporter = container().read(crashReporterProvider)) {
    reporter->recordAnomaly(code, data);
  }
}

void DocumentManager::setOpenError(const QString& text) {
  if (!disposed_) container().set(documentOpenErrorProvider, std::optional<QString>(text));
}

// ---- The operations: each chain in its own unit.

QFuture<void> DocumentManager::openDocument(const QString& path, OpenOptions options) {
  return inOpenQueue(openingOf(*this, path, std::move(options)));
}

QFuture<void> DocumentManager::newDocument(const QString& path) { return createDocument(*this, path); }

QFuture<void> DocumentManager::closeDocument() { return switchToDefault(*this, true); }

QFuture<bool> DocumentManager::saveAsCopy(const QString& target) { return copySessionDocument(*this, target); }

void ReplacedDocumentFile::dispose() const noexcept {
  if (key) key->wipe();
}

QFuture<std::shared_ptr<const ReplacedDocumentFile>> DocumentManager::captureForReplacement(
    const QString& documentUid) {
  return captureSessionFile(*this, documentUid);
}

QFuture<void> DocumentManager::unbindReplacedFile(std::shared_ptr<const ReplacedDocumentFile> file) {
  return unbindFile(*this, std::move(file));
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeImport() {
  return takeSessionBackup(*this, QStringLiteral("pre-import"), true);
}

QFuture<std::optional<QString>> DocumentManager::manualSnapshot() {
  return takeSessionBackup(*this, QStringLiteral("manual"), true);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeCatchUp(const AppDatabase* db) {
  if (db == nullptr || db != state().database.get()) return ready(std::optional<QString>());
  return takeSessionBackup(*this, QStringLiteral("pre-catch-up"), true);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeArchive() {
  return takeSessionBackup(*this, QStringLiteral("pre-archive"), true);
}

QFuture<void> DocumentManager::restoreFromBackup(const QString& backupPath) {
  return inOpenQueue([this, backupPath] { return restoreSession(*this, backupPath); });
}

QFuture<std::vector<QString>> DocumentManager::enableEncryption(SharedSecret passwordBytes,
                                                                SharedSecret recoveryCodeBytes) {
  return encryptSessionDocument(*this, std::move(passwordBytes), std::move(recoveryCodeBytes));
}

QFuture<void> DocumentManager::changePassword(SharedSecret currentPasswordBytes, SharedSecret newPasswordBytes,
                                              SharedSecret newRecoveryCodeBytes) {
  return changeSessionPassword(*this, std::move(currentPasswordBytes), std::move(newPasswordBytes),
                               std::move(newRecoveryCodeBytes));
}

QFuture<SharedSecret> DocumentManager::unlockWithPassword(const QString& path, SharedSecret passwordBytes) {
  return unlockDocument(*this, path, std::move(passwordBytes));
}

QFuture<void> DocumentManager::openDocumentAfterRecovery(const QString& path, bool forceIfLivenessUnknown,
                                                         SharedSecret newPasswordBytes,
                                                         SharedSecret newRecoveryCodeBytes,
                                                         SharedSecret recoveryCodeBytes) {
  return openAfterRecovery(*this, path, forceIfLivenessUnknown, std::move(newPasswordBytes),
                           std::move(newRecoveryCodeBytes), std::move(recoveryCodeBytes));
}

QFuture<ArchivePlan> DocumentManager::planArchiveOfActive(QDate cutOff) { return planSessionArchive(*this, cutOff); }

QFuture<ArchiveOutcome> DocumentManager::archiveUpTo(const QString& target, bool removeArchived, QDate cutOff) {
  return archiveSession(*this, target, removeArchived, cutOff);
}

}  // namespace pv
