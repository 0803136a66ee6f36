#include "documents/backups/backup_service.h"

#include "documents/backups/document_backups.h"

namespace pv {

void DocumentBackupService::restore(const QString& backupPath, const QString& documentPath) {
  DocumentBackups::restoreFile(backupPath, documentPath);
}

bool DocumentBackupService::isSoundDocument(const QString& path, const DocumentKey* key) {
  return DocumentBackups::quickCheckOk(path, key);
}

}  // namespace pv
