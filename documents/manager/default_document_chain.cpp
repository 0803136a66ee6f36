#include "documents/manager/default_document_chain.h"

#include <QFileInfo>
#include <QString>

#include <optional>

#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/migration/seeding.h"
#include "documents/encryption/interrupted_steps.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/open_chain.h"
#include "documents/manager/session_backups.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"

namespace pv {
namespace {

using chain::errorOf;
using chain::failed;
using chain::holds;
using chain::onFailureRun;
using chain::ready;

const char* const kDamagedText =
    "This document appears to be damaged and could not be opened safely. Use File \u25B8 Check Document, or restore "
    "a recent backup from Settings \u25B8 Backups.";

// The default document's chain stops without a word: preparation already
// said what went wrong.
struct PreparationStopped {};

void checkAbandoned(ManagerPort& port, const std::shared_ptr<AppDatabase>& db, int generation) {
  if (port.disposed()) throw RefDisposedException();
  if (port.sessionGeneration() != generation) {
    port.closeDatabase(db);
    throw BootGenerationSupersededException();
  }
}

void chainFailed(ManagerPort& port, const std::shared_ptr<AppDatabase>& db, int generation,
                 const std::exception_ptr& error) {
  if (holds<PreparationStopped>(error) || holds<BootChainAbandoned>(error) || port.disposed()) return;
  if (port.sessionGeneration() != generation) {
    port.closeDatabase(db);
    if (isAbandonedConnectionShape(error)) return;
    port.recordAnomaly(QStringLiteral("document.boot_chain_abandoned"),
                       {{QStringLiteral("errorType"), errorTypeName(error)}});
    return;
  }
  if (const std::shared_ptr<CrashReporter> reporter = port.stateContainer().read(crashReporterProvider)) {
    reporter->recordError(error, QString(), CrashReportOptions{.context = std::nullopt, .fatal = false});
  }
}

QFuture<bool> prepareDefault(ManagerPort& port, std::shared_ptr<AppDatabase> db,
                             std::optional<int> expectGeneration, bool quickCheck) {
  const QString path = port.defaultPath();
  const bool exists = QFileInfo::exists(path);
  QObject* const anchor = port.anchor();
  auto stashDue = std::make_shared<bool>(false);
  const auto postponed = [&port, path, stashDue] { return *stashDue ? backupOnOpen(port, path) : ready(); };
  const QFuture<void> snapped =
      thenOn(anchor, probeStash(port, path, exists, nullptr), [&port, path, exists, stashDue](StashProbe probe) {
        *stashDue = exists && probe != StashProbe::notDue;
        return exists && !*stashDue ? backupOnOpen(port, path) : ready();
      });
  const QFuture<bool> checked = thenOn(anchor, snapped, [&port, db, quickCheck, expectGeneration] {
    return quickCheck ? quickCheckOk(port, db, true, expectGeneration) : ready(true);
  });
  const QFuture<bool> prepared =
      thenOn(anchor, checked, [&port, anchor, db, path, stashDue, postponed](bool passed) -> QFuture<bool> {
        if (!passed) {
          port.setOpenError(QString::fromUtf8(kDamagedText));
          return continueOn(anchor, postponed(), [](const QFuture<void>&) { return false; });
        }
        const QFuture<void> seeded = onFailureRun(ensureSeeded(*db), anchor, postponed);
        const QFuture<void> reported = thenOn(anchor, seeded, [&port, db, path] {
          return port.services()->openSteps->reportOpenCorrections(*db, port.stepsHost(path));
        });
        return thenOn(anchor, reported, [&port, db, path, stashDue] {
          port.services()->openSteps->scrubImportedStash(db, port.stepsHost(path),
                                                         *stashDue ? std::optional(path) : std::nullopt);
          return true;
        });
      });
  return continueOn(anchor, prepared, [db](const QFuture<bool>& done) {
    // Nothing may wait for a clean-up that will not run.
    if (!db->gates().importStashCleanupHasStarted()) db->gates().importStashCleanupFinished();
    if (const std::exception_ptr error = errorOf(done)) std::rethrow_exception(error);
    return done.result();
  });
}

}  // namespace

QFuture<void> runDefaultChain(ManagerPort& port, std::shared_ptr<AppDatabase> db, int generation) {
  // A restore of the default document may have stopped part-way last time.
  settleInterruptedSteps(port.defaultPath());
  QObject* const anchor = port.anchor();
  const QFuture<DocumentMeta> entry =
      thenOn(anchor, prepareDefault(port, db, generation, true), [&port, db, generation](bool prepared) {
        if (!prepared) throw PreparationStopped();
        checkAbandoned(port, db, generation);
        return recentsEntryOf(port, port.defaultPath(), db);
      });
  const QFuture<void> pushed = thenOn(anchor, entry, [&port, db, generation](const DocumentMeta& meta) {
    checkAbandoned(port, db, generation);
    return port.recents()->pushRecentDocument(meta);
  });
  const QFuture<void> audited = thenOn(anchor, pushed, [&port, db, generation] {
    checkAbandoned(port, db, generation);
    return port.services()->openSteps->checkPendingAudit(db, port.stepsHost(port.defaultPath()));
  });
  return continueOn(anchor, audited, [&port, db, generation](const QFuture<void>& done) {
    if (const std::exception_ptr error = errorOf(done)) chainFailed(port, db, generation, error);
  });
}

QFuture<void> switchToDefault(ManagerPort& port, bool closedPlaceholder) {
  std::shared_ptr<AppDatabase> db;
  try {
    db = port.database(port.defaultPath(), nullptr, true);
  } catch (...) {
    return failed(std::current_exception());
  }
  return continueOn(
      port.anchor(), prepareDefault(port, db, std::nullopt, closedPlaceholder),
      [&port, db, closedPlaceholder](const QFuture<bool>& prepared) -> QFuture<void> {
        if (const std::exception_ptr error = errorOf(prepared)) {
          port.closeDatabase(db);
          return failed(error);
        }
        (void)port.activate(
            DocumentSession{db, QString(), closedPlaceholder, QString::fromLatin1(DocumentManager::kDefaultName)},
            nullptr);
        return closedPlaceholder && prepared.result()
                   ? port.services()->openSteps->checkPendingAudit(db, port.stepsHost(port.defaultPath()))
                   : ready();
      });
}

}  // namespace pv
