// The document manager's restore of a backup in place of the session's
// document. Its futures finish on the application's thread.
#pragma once

#include <QFuture>

class QString;

namespace pv {

class ManagerPort;

// Run from the open queue: judges the backup, takes the document's own
// "pre-restore" backup, closes the document for the restore, puts the
// backup in place and opens it again (DocumentManager::restoreFromBackup).
[[nodiscard]] QFuture<void> restoreSession(ManagerPort& port, const QString& backupPath);

}  // namespace pv
