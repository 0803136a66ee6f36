#include "database/engine/document_open.h"

#include "database/engine/connection.h"
#include "database/engine/document_connection.h"
#include "database/engine/pre_open_backup.h"

namespace pv {

Connection openDocument(const QString& file, const DocumentKey* key, BackupService& backups,
                        ImportStashScrub& importStashScrub, const std::function<void(Connection&)>& migrate) {
  // Before the probe, which would already make the side files.
  refuseReadOnlyDocument(file);
  // The probe's own connection is closed before the worker's opens.
  backupIfMigrationPending(file, key, backups, importStashScrub);
  Connection connection = openDocumentConnection(file, key);
  migrate(connection);
  return connection;
}

}  // namespace pv
