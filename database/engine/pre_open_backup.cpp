#include "database/engine/pre_open_backup.h"

#include <optional>

#include "database/engine/backup_service.h"
#include "database/engine/import_stash_scrub.h"
#include "database/engine/untrusted_file_precautions.h"

namespace pv {

BackupService::~BackupService() = default;
ImportStashScrub::~ImportStashScrub() = default;

void backupIfMigrationPending(const QString& path, const DocumentKey* encryptionKey, BackupService& backups,
                              ImportStashScrub& scrub) noexcept {
  try {
    const std::optional<int> version = onDiskSchemaVersion(path, encryptionKey);
    // Version 0 is a file that was never versioned: nothing to keep.
    if (!version.has_value() || *version < 1 || *version == kCurrentSchemaVersion) return;
    try {
      scrub.cleanBeforePreMigrationBackup(path, encryptionKey);
    } catch (...) {  // the scrub reports its own failures
    }
    const QString reason = (*version < kCurrentSchemaVersion ? QStringLiteral("pre-migration-v")
                                                             : QStringLiteral("pre-downgrade-v")) +
                           QString::number(*version);
    (void)backups.snapshotFile(path, reason);
  } catch (...) {
    // A wrong key or a damaged file: the real open reports it.
  }
}

}  // namespace pv
