#include "database/engine/pre_open_backup.h"

#include <QLoggingCategory>

#include <optional>

#include "database/engine/backup_service.h"
#include "database/engine/import_stash_scrub.h"
#include "database/engine/untrusted_file_precautions.h"
#include "database/engine/database_error.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcPreOpenBackup, "pv.database.preOpenBackup")

// SQLite's own words are safe to log (key statements report their code
// alone); other failures may quote a path or a secret, so they are not.
QString failureText() {
  try {
    throw;
  } catch (const DatabaseError& error) {
    return QString::fromStdString(error.what());
  } catch (...) {
    return QStringLiteral("an unexpected failure");
  }
}

}  // namespace

BackupService::~BackupService() = default;
ImportStashScrub::~ImportStashScrub() = default;

void backupIfMigrationPending(const QString& path, const DocumentKey* encryptionKey, BackupService& backups,
                              ImportStashScrub& scrub) noexcept {
  QString reason;
  try {
    const std::optional<int> version = onDiskSchemaVersion(path, encryptionKey);
    // Version 0 is a file that was never versioned: nothing to keep.
    if (!version.has_value() || *version < 1 || *version == kCurrentSchemaVersion) return;
    try {
      scrub.cleanBeforePreMigrationBackup(path, encryptionKey);
    } catch (...) {  // the scrub reports its own failures
    }
    reason = (*version < kCurrentSchemaVersion ? QStringLiteral("pre-migration-v")
                                               : QStringLiteral("pre-downgrade-v")) +
             QString::number(*version);
    if (!backups.snapshotFile(path, reason).has_value()) {
      qCWarning(lcPreOpenBackup).noquote() << "The" << reason << "backup failed; opening without a backup.";
    }
  } catch (...) {
    // A wrong key or a damaged file: the real open reports it.
    const QString why = failureText();
    if (reason.isEmpty()) {
      qCWarning(lcPreOpenBackup).noquote()
          << "No pre-open backup: the schema version could not be read (" + why + "); opening without one.";
    } else {
      qCWarning(lcPreOpenBackup).noquote() << "The" << reason << "backup failed (" + why + "); opening without a backup.";
    }
  }
}

}  // namespace pv
