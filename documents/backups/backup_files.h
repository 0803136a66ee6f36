// The file operations through which backups write: copies, renames,
// removals and folders. Callable from any thread. Tests hand in a layer that
// fails on purpose to see that every step leaves the old or the new state.
#pragma once

#include <QString>

namespace pv {

class BackupFiles {
 public:
  virtual ~BackupFiles();
  // Copies a file to a path where nothing is; false on failure.
  [[nodiscard]] virtual bool copy(const QString& from, const QString& to);
  // Renames over an existing file in one step; false on failure.
  [[nodiscard]] virtual bool rename(const QString& from, const QString& to);
  // Removes a file; false on failure, also when there is none.
  [[nodiscard]] virtual bool remove(const QString& path);
  // Creates a folder with its parents; true when it exists afterwards.
  [[nodiscard]] virtual bool makeFolder(const QString& path);
};

// The plain file system; one for the program.
[[nodiscard]] BackupFiles& systemBackupFiles();

}  // namespace pv
