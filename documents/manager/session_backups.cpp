#include "documents/manager/session_backups.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/json_text.h"
#include "core/pool_task.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/encryption/background_work.h"
#include "documents/file_step_hook.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"

namespace pv {
namespace {

constexpr int kBackupPathHistoryLength = 3;
const QString kBackupPathHistorySetting = QStringLiteral("backup.pathHistory");

}  // namespace

QFuture<std::optional<QString>> takeSessionBackup(ManagerPort& port, const QString& reason, bool serialize) {
  const std::shared_ptr<AppDatabase> db = port.session().database;
  const QString path = port.sessionFile();
  const std::shared_ptr<DocumentBackupService> backups = port.services()->backups;
  QObject* const anchor = port.anchor();
  return thenOn(
      anchor, db->gates().waitForImportStashCleanup(),
      [&port, anchor, db, path, reason, serialize, backups](bool stillOpen) -> QFuture<std::optional<QString>> {
        if (!stillOpen) return chain::ready(std::optional<QString>());
        // The byte copy of an encrypted document must hold every commit.
        QFuture<void> checkpoint =
            db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
        // A checkpoint that fails leaves the copy to the consistent path.
        QFuture<std::optional<QString>> copied =
            continueOn(anchor, std::move(checkpoint), [db, path, reason, serialize, backups](const QFuture<void>&) {
              // The backup's own failure reaches the caller, not a wrapper.
              return runOnPool<std::optional<QString>>([db, path, reason, serialize, backups] {
                DocumentBackupService::SerializeRunner runner = [](const std::function<void()>& copy) { copy(); };
                if (serialize) {
                  runner = [db](const std::function<void()>& copy) {
                    db->transaction<void>([&copy](TransactionContext&) { copy(); }).waitForFinished();
                  };
                }
                return backups->snapshotFile(path, reason, runner);
              });
            });
        return thenOn(anchor, std::move(copied), [&port](const std::optional<QString>& taken) {
          if (taken) bumpBackupEpoch(port.stateContainer());
          return taken;
        });
      });
}

// The backups of every path the document had are plain copies: they go, each
// with its sidecar, and so do working files of backup copies that stopped
// part-way.
QFuture<std::vector<QString>> deletePlainBackups(ManagerPort& port, std::vector<QString> paths) {
  const std::shared_ptr<DocumentBackups> backups = port.stateContainer().read(backupServiceProvider);
  const QFuture<std::vector<QString>> deleted =
      runInBackground([backups, paths, steps = port.services()->fileSteps] {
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
  return thenOn(port.anchor(), deleted, [&port](const std::vector<QString>& undeleted) {
    if (!port.disposed()) bumpBackupEpoch(port.stateContainer());
    return undeleted;
  });
}

QFuture<void> backupOnOpen(ManagerPort& port, const QString& path) {
  return QtConcurrent::run([backups = port.services()->backups, path] {
    try {
      if (!backups->hasSnapshotToday(path)) (void)backups->snapshotFile(path, QStringLiteral("on-open"));
    } catch (...) {
      // A backup that cannot be taken is simply missing.
    }
  });
}

QFuture<StashProbe> probeStash(ManagerPort& port, const QString& path, bool fileExists,
                               const std::shared_ptr<const WipedKey>& key) {
  if (!fileExists) return chain::ready(StashProbe::notDue);
  return port.services()->stashProbe->probe(path, chain::keyCopy(key));
}

QFuture<void> trackBackupPathHistory(ManagerPort& port, std::shared_ptr<AppDatabase> db, const QString& path) {
  return thenOn(port.anchor(), db->getSetting(kBackupPathHistorySetting),
                [db, path](const std::optional<QString>& stored) {
                  std::vector<QString> history;
                  if (stored.has_value()) {
                    const nlohmann::json parsed = parseJson(stored->toStdString());
                    const auto isText = [](const nlohmann::json& entry) { return entry.is_string(); };
                    if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), isText)) {
                      for (const auto& entry : parsed) {
                        history.push_back(QString::fromStdString(entry.get<std::string>()));
                      }
                    }
                  }
                  if (!history.empty() && history.front() == path) return chain::ready();
                  nlohmann::json next = nlohmann::json::array({path.toStdString()});
                  for (const QString& entry : history) {
                    if (entry != path && static_cast<int>(next.size()) < kBackupPathHistoryLength) {
                      next.push_back(entry.toStdString());
                    }
                  }
                  return db->setSetting(kBackupPathHistorySetting, QString::fromStdString(dumpJson(next)));
                });
}

}  // namespace pv
