// The safety backup taken before a document whose schema version differs
// from the current one is first opened.
#pragma once

#include <QString>

namespace pv {

class BackupService;
class DocumentKey;
class ImportStashScrub;

// The schema version this build writes.
inline constexpr int kCurrentSchemaVersion = 43;

// Probes the on-disk version v of `path`; when v is at least 1 and not the
// current version, scrubs the import stash and takes a backup with the
// reason "pre-migration-v<v>" (older) or "pre-downgrade-v<v>" (newer).
// Never throws: a failed probe or snapshot logs one line (never a key or a
// path) and leaves the open to succeed or fail on its own.
void backupIfMigrationPending(const QString& path, const DocumentKey* encryptionKey, BackupService& backups,
                              ImportStashScrub& scrub) noexcept;

}  // namespace pv
