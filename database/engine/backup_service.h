// The documents' backup service as the database engine uses it: a snapshot
// of a document file tagged with a reason, taken before an open that will
// migrate or downgrade it.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class BackupService {
 public:
  virtual ~BackupService();
  // Copies the document at `path` (with its key-slot sidecar) to a backup
  // named after `reason` and returns the copy's path; none when no file is
  // there or anything fails. Never throws. Called on the document's worker
  // thread before its connection opens, and may block.
  [[nodiscard]] virtual std::optional<QString> snapshotFile(const QString& path, const QString& reason) = 0;
};

}  // namespace pv
