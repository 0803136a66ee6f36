// The year-end archive: a separate document file holding every live
// transaction dated on or before a cut-off day, with its split lines, tags
// and attachments (files copied into the archive's attachments folder), the
// investment transactions up to that day and the accounts, payees,
// categories, banks and investments they still use; no schedules, goals,
// bank-feed links, shared-expense records, trips, checkpoints, protections
// or synchronisation state.
//
// The archive is built in a hidden staging file beside the chosen name,
// pruned, checked against counts taken in the same source transaction as the
// copy, and only then renamed into place. A failure removes everything the
// attempt wrote and leaves an existing file of that name (and its sidecar)
// untouched. The source document is never changed.
//
// The functions are called on the UI thread; the work runs on the pool and
// on each database's own worker. The plan's future finishes on the source's
// worker thread, the archive's on the thread pool.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace pv {

class AppDatabase;
class ArchiveFiles;
class DocumentBackupService;
class DocumentLock;
class WipedKey;
struct DatabaseServices;

struct ArchivePlan {
  // Live transactions up to the cut-off that are not the cash entries of
  // trades: how many a removal would take out of the document.
  int transactionCount = 0;
  friend bool operator==(const ArchivePlan&, const ArchivePlan&) = default;
};

// One archived transaction as the archive holds it (the source's values at
// the moment of the copy).
struct ArchivedRecord {
  std::optional<QString> uid;
  std::optional<QDateTime> updatedAt;
  friend bool operator==(const ArchivedRecord&, const ArchivedRecord&) = default;
};

// Every transaction the archive contains, by id.
struct ArchivedSet {
  std::map<qint64, ArchivedRecord> records;
  friend bool operator==(const ArchivedSet&, const ArchivedSet&) = default;
};

struct ArchiveWritten {
  QString path;  // the archive file as chosen
  int transactionCount = 0;
  ArchivedSet archived;
};

// Why an archive could not be written; its text is "ArchiveFailure(" +
// reason + ")".
class ArchiveFailure : public Error {
 public:
  explicit ArchiveFailure(const QString& reason);
  [[nodiscard]] const QString& reason() const noexcept { return reason_; }

 private:
  QString reason_;
};

// What the writer uses; each must outlive the writes it is handed to.
struct ArchiveServices {
  std::shared_ptr<DocumentBackupService> backups;     // copies the document unit
  std::shared_ptr<const DocumentLock> lock;           // releases the copy's lock row
  std::shared_ptr<ArchiveFiles> files;                // every other file operation
  std::shared_ptr<const DatabaseServices> databases;  // for the staging document's database
};

// The count of transactions an archive up to `cutOff` would remove. The
// database must outlive the future.
[[nodiscard]] QFuture<ArchivePlan> planArchive(AppDatabase& source, QDate cutOff);

// Whether `target` names the document file itself: as written, once made
// absolute, once symbolic links are resolved, or as the same file (device
// and inode) in the file system. Never throws.
[[nodiscard]] bool archiveTargetIsThisDocument(const QString& documentPath, const QString& target);

// Writes the archive of `source` (the document at `sourcePath`) up to
// `cutOff` to `target`. `documentKey` is the key of an encrypted document,
// null for a plain one. Fails with ArchiveFailure only.
[[nodiscard]] QFuture<ArchiveWritten> writeArchive(const ArchiveServices& services, const QString& target,
                                                   std::shared_ptr<const WipedKey> documentKey,
                                                   std::shared_ptr<AppDatabase> source, const QString& sourcePath,
                                                   QDate cutOff);

// Usable as a plain file name: not empty, no folder part, not "." or "..",
// not beginning with ".", no U+0000.
[[nodiscard]] bool isPlainName(const QString& name);

}  // namespace pv
