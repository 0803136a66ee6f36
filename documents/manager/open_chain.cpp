#include "documents/manager/open_chain.h"

#include <QFile>
#include <QFileInfo>

#include "app/state/document_session.h"
#include "core/future_watch.h"
#include "database/access/accounts/accounts.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/document_connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/seeding.h"
#include "documents/backups/backup_service.h"
#include "documents/documents_state.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/default_document_chain.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/session_backups.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"

namespace pv {
namespace {

using chain::failedWith;
using chain::onFailureRun;
using chain::ready;
using chain::rethrowAfter;

// The journal files SQLite keeps beside a document while it is open.
struct SideFiles {
  bool wal = false;
  bool shm = false;
};

SideFiles sideFilesOf(const QString& path) {
  return {QFileInfo::exists(path + QStringLiteral("-wal")), QFileInfo::exists(path + QStringLiteral("-shm"))};
}

// Removes the side files that a refused open made and left (a connection
// that could not finish opening, as on a full disk, leaves them). A journal
// that holds anything is kept, and the shared-memory file with it.
void removeMadeSideFiles(const QString& path, SideFiles before) {
  const QString wal = path + QStringLiteral("-wal");
  const QFileInfo walFile(wal);
  if (!before.wal && walFile.exists() && walFile.size() == 0) QFile::remove(wal);
  if (!before.shm && !QFileInfo::exists(wal)) QFile::remove(path + QStringLiteral("-shm"));
}

struct OpenRun {
  QString path;
  bool allowMissingFile = false;
  bool forceIfLivenessUnknown = false;
  std::shared_ptr<const WipedKey> key;
  bool fileExists = false;
  bool stashDue = false;
  bool withJournal = true;  // an encryption journal found beside it is carried out
  std::shared_ptr<AppDatabase> db;
};

struct QuickCheckRows {
  int count = 0;
  QString first;
};

// Finishes or undoes what an operation stopped part-way left beside the
// document (settleInterruptedSteps), then, with `withJournal`, deletes the
// plain backups an encryption journal names once the document is
// encrypted, and the journal.
QFuture<void> settleBeforeOpen(ManagerPort& port, const QString& path, bool withJournal) {
  settleInterruptedSteps(path);
  if (!withJournal) return ready();
  const std::optional<std::vector<QString>> named = readEncryptionJournal(path);
  if (!named) return ready();
  if (!DocumentEncryptionService::hasPvKeys(path)) {
    // The conversion did not happen: the backups stay with the plain file.
    removeEncryptionJournal(path);
    return ready();
  }
  return thenOn(port.anchor(), deletePlainBackups(port, *named),
                [path](const std::vector<QString>&) { removeEncryptionJournal(path); });
}

QFuture<void> prepareOpened(ManagerPort& port, const std::shared_ptr<OpenRun>& run) {
  QObject* const anchor = port.anchor();
  const auto undo = [&port, anchor, run] {
    return thenOn(anchor, port.releaseLockAfter(port.closeDatabase(run->db), run->path, run->key),
                  [&port, run] { return run->stashDue ? backupOnOpen(port, run->path) : ready(); });
  };
  try {
    run->db = port.database(run->path, run->key, true);
  } catch (...) {
    return rethrowAfter(undo(), std::current_exception());
  }
  const QFuture<void> seeded = thenOn(anchor, quickCheckOk(port, run->db, false, std::nullopt), [run](bool passed) {
    if (!passed) throw DocumentCorruptException(run->path);
    return ensureSeeded(*run->db);
  });
  const QFuture<void> steps = thenOn(anchor, seeded, [&port, run] {
    return port.services()->openSteps->reportOpenCorrections(*run->db, port.stepsHost(run->path));
  });
  return onFailureRun(steps, anchor, undo);
}

QFuture<void> afterActivation(ManagerPort& port, const std::shared_ptr<OpenRun>& run) {
  QObject* const anchor = port.anchor();
  port.services()->openSteps->scrubImportedStash(run->db, port.stepsHost(run->path),
                                                 run->stashDue ? std::optional(run->path) : std::nullopt);
  const QFuture<DocumentMeta> entry = thenOn(anchor, trackBackupPathHistory(port, run->db, run->path),
                                             [&port, run] { return recentsEntryOf(port, run->path, run->db); });
  const QFuture<void> pushed =
      thenOn(anchor, entry, [&port](const DocumentMeta& meta) { return port.recents()->pushRecentDocument(meta); });
  return thenOn(anchor, pushed, [&port, run] {
    // The list was read when the session changed, before this entry was written.
    if (!port.disposed()) rereadRecentDocuments(port.stateContainer());
    return port.services()->openSteps->checkPendingAudit(run->db, port.stepsHost(run->path));
  });
}

QFuture<void> openSettled(ManagerPort& port, const std::shared_ptr<OpenRun>& run) {
  if (!run->allowMissingFile && !QFileInfo::exists(run->path)) return failedWith(DocumentMissingException(run->path));
  if (!run->allowMissingFile && QFileInfo(run->path).isFile() && QFileInfo(run->path).size() == 0) {
    return failedWith(DocumentEmptyException(run->path));
  }
  const bool encrypted = QFileInfo::exists(DocumentBackupService::sidecarPath(run->path));
  if (encrypted && !run->key) return failedWith(DocumentRequiresPasswordException(run->path));
  if (!encrypted) run->key.reset();
  run->fileExists = QFileInfo::exists(run->path);
  // Before the probe, the backup and the lock, whose connections would leave
  // side files beside a document that cannot be written.
  try {
    refuseReadOnlyDocument(run->path);
  } catch (...) {
    return chain::failed(std::current_exception());
  }
  const SideFiles before = sideFilesOf(run->path);
  QObject* const anchor = port.anchor();
  const auto postponed = [&port, run] { return run->stashDue ? backupOnOpen(port, run->path) : ready(); };

  const QFuture<void> snapped =
      thenOn(anchor, probeStash(port, run->path, run->fileExists, run->key), [&port, run](StashProbe probe) {
        run->stashDue = run->fileExists && probe != StashProbe::notDue;
        return run->fileExists && !run->stashDue ? backupOnOpen(port, run->path) : ready();
      });
  const QFuture<void> locked = thenOn(anchor, snapped, [&port, anchor, run, postponed] {
    return onFailureRun(port.acquireLock(run->path, run->key, run->forceIfLivenessUnknown), anchor, postponed);
  });
  // Up to here only short-lived connections of the probe and the lock, all
  // closed, have touched the file.
  const QFuture<void> acquired = onFailureRun(locked, anchor, [path = run->path, before] {
    removeMadeSideFiles(path, before);
    return ready();
  });
  const QFuture<void> prepared = thenOn(anchor, acquired, [&port, run] { return prepareOpened(port, run); });
  return thenOn(anchor, prepared, [&port, run, postponed] {
    try {
      (void)port.activate(DocumentSession{run->db, run->path, false, documentNameOf(run->path)}, run->key);
    } catch (...) {
      run->db->gates().importStashCleanupFinished();
      return rethrowAfter(postponed(), std::current_exception());
    }
    return afterActivation(port, run);
  });
}

QFuture<void> openRun(ManagerPort& port, const std::shared_ptr<OpenRun>& run) {
  const DocumentSession& current = port.session();
  if (!current.path.isEmpty() && DocumentManager::sameFile(current.path, run->path)) return ready();
  if (!run->key && DocumentManager::sameFile(run->path, port.defaultPath())) {
    if (current.path.isEmpty()) {
      port.showHome();
      return ready();
    }
    return thenOn(port.anchor(), switchToDefault(port, true), [&port] { port.showHome(); });
  }
  return thenOn(port.anchor(), settleBeforeOpen(port, run->path, run->withJournal),
                [&port, run] { return openSettled(port, run); });
}

}  // namespace

std::function<QFuture<void>()> openingOf(ManagerPort& port, const QString& path, OpenOptions options) {
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  run->allowMissingFile = options.allowMissingFile;
  run->forceIfLivenessUnknown = options.forceIfLivenessUnknown;
  if (options.documentKey) {
    run->key = std::make_shared<const WipedKey>(*options.documentKey);
    wipeBytes(*options.documentKey);
  }
  return [&port, run] { return openRun(port, run); };
}

QFuture<void> openWithinQueue(ManagerPort& port, const QString& path, std::optional<QByteArray> documentKey,
                              bool withJournal) {
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  run->withJournal = withJournal;
  if (documentKey) {
    run->key = std::make_shared<const WipedKey>(*documentKey);
    wipeBytes(*documentKey);
  }
  return openRun(port, run);
}

QFuture<void> reopenRestored(ManagerPort& port, const QString& path, const std::shared_ptr<const WipedKey>& key,
                             bool defaultDocument) {
  if (defaultDocument) return switchToDefault(port, false);
  auto run = std::make_shared<OpenRun>();
  run->path = path;
  if (key && QFileInfo::exists(DocumentBackupService::sidecarPath(path))) run->key = key;
  return openRun(port, run);
}

QFuture<bool> quickCheckOk(ManagerPort& port, std::shared_ptr<AppDatabase> db, bool defaultDocument,
                           std::optional<int> expectGeneration) {
  const QFuture<QuickCheckRows> checked = db->run<QuickCheckRows>([](Connection& connection) {
    connection.execute("PRAGMA busy_timeout=3000");
    // The check reads every page once: none of them is worth keeping.
    const ScanCacheScope scan(connection);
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
  const auto judged = [&port, db, defaultDocument, expectGeneration](const QFuture<QuickCheckRows>& done) -> bool {
    std::vector<std::pair<QString, QVariant>> data;
    if (const std::exception_ptr error = chain::errorOf(done)) {
      if (chain::holds<BootChainAbandoned>(error)) std::rethrow_exception(error);
      // Another connection writing the document does not make it damaged.
      if (isBusyOrLocked(error)) return true;
      data.emplace_back(QStringLiteral("threw"), true);
    } else {
      const QuickCheckRows rows = done.result();
      if (rows.count == 1 && rows.first == QStringLiteral("ok")) return true;
      data.emplace_back(QStringLiteral("rowCount"), rows.count);
    }
    if (port.disposed()) throw RefDisposedException();
    if (expectGeneration.has_value() && *expectGeneration != port.sessionGeneration()) {
      port.closeDatabase(db);
      throw BootGenerationSupersededException();
    }
    if (defaultDocument) data.emplace_back(QStringLiteral("default"), true);
    port.recordAnomaly(QStringLiteral("document.quick_check_failed"), std::move(data));
    return false;
  };
  return continueOn(port.anchor(), checked, judged);
}

QFuture<DocumentMeta> recentsEntryOf(ManagerPort& port, const QString& path, std::shared_ptr<AppDatabase> db) {
  auto entry = std::make_shared<DocumentMeta>();
  entry->path = path;
  entry->name = documentNameOf(path);
  entry->lastOpened = port.services()->clientDefaults->now();
  // The counts in this order, in SQL: the same rows as the live watches'
  // first values, without mapping the whole ledger. A failed one, and one
  // not read after it, stay none.
  QObject* const anchor = port.anchor();
  const QFuture<void> counted = continueOn(anchor, accountCount(*db), [db, entry](const QFuture<qint64>& accounts) {
    if (!holdsValue(accounts)) return ready();
    entry->accounts = accounts.result();
    return continueOn(transactionCount(*db), [entry](const QFuture<qint64>& transactions) {
      if (holdsValue(transactions)) entry->transactions = transactions.result();
    });
  });
  const QFuture<std::optional<QString>> uid = continueOn(anchor, counted, [&port, db](const QFuture<void>&) {
    return port.services()->registry->readLocalDocumentUid(*db);
  });
  return continueOn(anchor, uid, [entry](const QFuture<std::optional<QString>>& read) {
    if (holdsValue(read)) entry->documentUid = read.result();
    return *entry;
  });
}

}  // namespace pv
