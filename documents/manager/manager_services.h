// What the document manager uses of subsystems that it does not own, each
// behind an interface: the import-stash probe of the legacy import, the
// cloud document registry and the steps that follow an open. Tests give
// doubles; start-up the interim ones of interim_services.h until those
// subsystems exist. Their futures may finish on any thread (a document's
// worker, a pool, the application's).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pv {

class AppDatabase;
class ArchiveFiles;
class Clock;
class ClientDefaults;
class ComputerClock;
class DocumentBackupService;
class FileStepHook;
class ImportStashScrub;
struct LedgerBalances;
class StateContainer;

enum class StashProbe { notDue, due, unknown };

// Whether a document file holds an imported payload that still needs its
// clean-up. Never fails.
class ImportStashProbe {
 public:
  virtual ~ImportStashProbe();
  [[nodiscard]] virtual QFuture<StashProbe> probe(const QString& path, const std::optional<QByteArray>& key) = 0;
};

// The binding of a document file to its cloud document.
class DocumentRegistry {
 public:
  virtual ~DocumentRegistry();
  // The cloud document uid of the open file; none when not synced.
  [[nodiscard]] virtual QFuture<std::optional<QString>> readLocalDocumentUid(AppDatabase& db) = 0;
  // Unbinds the file from its cloud document.
  [[nodiscard]] virtual QFuture<void> clearLocalDocumentUid(AppDatabase& db) = 0;
  // Clears the binding kept in the file for `documentUid`.
  [[nodiscard]] virtual QFuture<void> clearFileSide(AppDatabase& db, const QString& documentUid) = 0;
};

// What the steps around an open may reach of the manager: its state graph
// while the manager lives, and the file of the document opened (the default
// document's when no file is open). UI thread only.
struct OpenStepsHost {
  StateContainer* container = nullptr;
  std::function<bool()> alive;  // false once the manager has stopped
  QString documentPath;
  // The container, or null once the manager has stopped.
  [[nodiscard]] StateContainer* live() const { return container != nullptr && alive && alive() ? container : nullptr; }
};

// The steps around an open that follow the migration: the report of the
// open's corrections, the background clean-up of the imported stash with
// the corrections chain, and the pending audit.
class DocumentOpenSteps {
 public:
  virtual ~DocumentOpenSteps();
  // The clean-up failures recorded before the pre-migration backup and the
  // result of the dates correction.
  [[nodiscard]] virtual QFuture<void> reportOpenCorrections(AppDatabase& db, const OpenStepsHost& host) = 0;
  // Immediate: starts the background chain and registers it on `db`, which
  // it marks as started (or finished). `postponedBackupPath`: the document
  // whose daily backup waits for the scrub.
  virtual void scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host,
                                  const std::optional<QString>& postponedBackupPath) = 0;
  // Runs the audit notice when an audit is pending; fails when the pending
  // audit cannot be read or cleared.
  [[nodiscard]] virtual QFuture<void> checkPendingAudit(const std::shared_ptr<AppDatabase>& db,
                                                        const OpenStepsHost& host) = 0;
  // Before the dates correction's backup, on the database's worker: the
  // stash clean-up of the open database, reported when it fails. Whether
  // the backup may be taken; by default, with nothing to clean, yes.
  [[nodiscard]] virtual bool cleanBeforeDatesBackup(AppDatabase& db, const OpenStepsHost& host);
  // Audits the document and publishes its notice, as after a restore. Does
  // nothing unless the doctor's notices are wired.
  [[nodiscard]] virtual QFuture<void> runAuditNotice(const std::shared_ptr<AppDatabase>& db,
                                                     const OpenStepsHost& host);
};

// Everything the manager and its databases are handed. The databases keep
// references to the first five, so the manager keeps the whole set alive
// until each database has closed.
struct DocumentManagerServices {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<DocumentBackupService> backups;
  std::shared_ptr<ImportStashScrub> importStashScrub;
  std::shared_ptr<const ClientDefaults> clientDefaults;
  std::shared_ptr<const ComputerClock> computerClock;
  std::shared_ptr<ImportStashProbe> stashProbe;
  std::shared_ptr<DocumentRegistry> registry;
  std::shared_ptr<DocumentOpenSteps> openSteps;
  // The year-end archive's file layer and the balances its removal checks;
  // none: the real file system and the interim balances.
  std::shared_ptr<ArchiveFiles> archiveFiles;
  std::shared_ptr<const LedgerBalances> ledgerBalances;
  // Hears the file steps of enabling encryption and of a restore; none in
  // the program.
  std::shared_ptr<const FileStepHook> fileSteps;
};

}  // namespace pv
