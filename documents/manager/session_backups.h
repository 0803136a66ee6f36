// The document manager's backups: of the session's document on request and
// on open, the plain backups that go once a document is encrypted, and the
// paths a document was opened under. Its futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pv {

class AppDatabase;
class ManagerPort;
class WipedKey;
enum class StashProbe;

// A backup of the session's document after its import-stash clean-up; none
// when the database was closed meanwhile or no backup could be taken. With
// `serialize` the copy runs inside a transaction of the document. A backup
// taken moves the backup epoch on.
[[nodiscard]] QFuture<std::optional<QString>> takeSessionBackup(ManagerPort& port, const QString& reason,
                                                                bool serialize);
// Deletes the backups of every path (each with its sidecar) and the working
// files of backup copies that stopped part-way; gives what could not be
// deleted.
[[nodiscard]] QFuture<std::vector<QString>> deletePlainBackups(ManagerPort& port, std::vector<QString> paths);
// The day's "on-open" backup, unless there is one; a failure is a missing backup.
[[nodiscard]] QFuture<void> backupOnOpen(ManagerPort& port, const QString& path);
// Whether an import stash waits in the file; not due for a file not there.
[[nodiscard]] QFuture<StashProbe> probeStash(ManagerPort& port, const QString& path, bool fileExists,
                                             const std::shared_ptr<const WipedKey>& key);
// Puts `path` first in the document's recent paths (three at most).
[[nodiscard]] QFuture<void> trackBackupPathHistory(ManagerPort& port, std::shared_ptr<AppDatabase> db,
                                                   const QString& path);

}  // namespace pv
