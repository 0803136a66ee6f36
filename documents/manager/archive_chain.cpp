#include "documents/manager/archive_chain.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

#include "core/future_watch.h"
#include "database/database.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_removal.h"
#include "documents/archive/archive_writer.h"
#include "documents/backups/backup_service.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/lock/target_hold.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/document_exceptions.h"
#include "app/state/document_session.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/session_backups.h"

namespace pv {
namespace {

ArchiveOutcome outcomeWithout(ArchiveWritten written, ArchiveStop stop) {
  return ArchiveOutcome{std::move(written), std::nullopt, stop};
}

// The staging database's services, keeping the manager's set alive with them.
std::shared_ptr<const DatabaseServices> stagingServices(const std::shared_ptr<DocumentManagerServices>& services) {
  struct Held {
    std::shared_ptr<DocumentManagerServices> services;
    DatabaseServices databases;
  };
  auto held = std::make_shared<const Held>(
      Held{services, DatabaseServices{*services->clock, *services->backups, *services->importStashScrub,
                                      *services->clientDefaults, *services->computerClock}});
  return std::shared_ptr<const DatabaseServices>(held, &held->databases);
}

}  // namespace

QFuture<ArchivePlan> planSessionArchive(ManagerPort& port, QDate cutOff) {
  const std::shared_ptr<AppDatabase> db = port.session().database;
  if (!db) return chain::failedWith<ArchivePlan>(ArchiveFailure(QStringLiteral("the document was closed")));
  QFuture<ArchivePlan> plan = planArchive(*db, cutOff);
  // The plan holds the database until it is done.
  whenFinished(plan, [db](const QFuture<ArchivePlan>&) {});
  return plan;
}

QFuture<ArchiveOutcome> archiveSession(ManagerPort& port, const QString& target, bool removeArchived,
                              QDate cutOff) {
  const std::shared_ptr<AppDatabase> db = port.session().database;
  if (!db) return chain::failedWith<ArchiveOutcome>(ArchiveFailure(QStringLiteral("the document was closed")));
  const QString path = port.sessionFile();
  const std::shared_ptr<const WipedKey> key = port.sessionKey();
  const std::shared_ptr<DocumentManagerServices>& services = port.services();
  QObject* const anchor = port.anchor();
  if (archiveTargetIsThisDocument(path, target))
    return chain::failedWith<ArchiveOutcome>(DocumentIsOpenException(target));

  const ArchiveServices archiveServices{
      services->backups, port.lock(),
      services->archiveFiles ? services->archiveFiles : std::make_shared<ArchiveFiles>(), stagingServices(services)};
  const LedgerBalances balances = services->ledgerBalances ? *services->ledgerBalances : interimLedgerBalances();
  const std::shared_ptr<DocumentBackupService> backups = services->backups;
  // Whether the session still has the database the archive was written from.
  const auto stillOpen = [&port, db] { return port.session().database == db; };

  QFuture<ArchiveWritten> archived =
      thenOn(anchor, port.targetHold(target, key), [archiveServices, target, key, db, path, cutOff](TargetHold hold) {
        refuseHeldTarget(target, hold);
        return writeArchive(archiveServices, target, key, db, path, cutOff);
      });
  return thenOn(anchor, std::move(archived),
                [&port, anchor, db, removeArchived, cutOff, balances, backups,
                 stillOpen](const ArchiveWritten& written) -> QFuture<ArchiveOutcome> {
                  if (!removeArchived) return chain::ready(outcomeWithout(written, ArchiveStop::none));
                  if (!stillOpen()) return chain::ready(outcomeWithout(written, ArchiveStop::documentChanged));
                  QFuture<bool> checked =
                      thenOn(anchor, takeSessionBackup(port, QStringLiteral("pre-archive"), true), [backups](const std::optional<QString>& backup) {
                        // A plain backup must pass the quick check; an
                        // encrypted one is not opened here.
                        return QtConcurrent::run([backups, backup] {
                          if (!backup) return false;
                          if (QFileInfo::exists(DocumentBackupService::sidecarPath(*backup))) return true;
                          return backups->isSoundDocument(*backup, nullptr);
                        });
                      });
                  return thenOn(
                      anchor, std::move(checked),
                      [anchor, db, written, cutOff, balances, stillOpen](bool backedUp) -> QFuture<ArchiveOutcome> {
                        if (!backedUp) return chain::ready(outcomeWithout(written, ArchiveStop::noBackup));
                        if (!stillOpen()) return chain::ready(outcomeWithout(written, ArchiveStop::documentChanged));
                        return continueOn(anchor, pv::removeArchived(*db, cutOff, written.archived, balances),
                                          [db, written](const QFuture<ArchiveRemoval>& done) {
                                            try {
                                              if (holdsValue(done)) {
                                                return ArchiveOutcome{written, done.result(), ArchiveStop::none};
                                              }
                                              if (const std::exception_ptr failure = failureOf(done)) {
                                                std::rethrow_exception(failure);
                                              }
                                            } catch (const ArchiveInvariantViolated&) {
                                              throw;
                                            } catch (...) {
                                            }
                                            // A failed or cancelled removal.
                                            return outcomeWithout(written, ArchiveStop::removalFailed);
                                          });
                      });
                });
}

}  // namespace pv
