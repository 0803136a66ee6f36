// Storing what the transaction form marked on its attachments: the chosen
// files copied in with their rows, and the removed rows with their files.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace pv {

class AppDatabase;
class DocumentAttachments;

// A file chosen in the dialog; nothing is read from it before the save.
struct PendingAttachment {
  QString path;  // the chosen file's full path
  QString name;  // its file name

  friend bool operator==(const PendingAttachment&, const PendingAttachment&) = default;
};

// Copies the files into the attachments folder one after another in list
// order, each under a free name, and adds one row per file to the
// transaction in the same database transaction. When anything fails (a
// copy, a row or the commit) the copies this call made are deleted before
// the error passes on, so that a retry neither leaves nor renames strays.
// The new ids in list order.
[[nodiscard]] QFuture<std::vector<qint64>> addPendingAttachments(AppDatabase& db,
                                                                 std::shared_ptr<DocumentAttachments> files,
                                                                 std::vector<PendingAttachment> pending,
                                                                 qint64 transactionId);

// Soft-deletes the row in one transaction and gives the stored name it had
// (none without such row); the file is the caller's to delete once this has
// committed, so that a failure never leaves a live row without its file.
[[nodiscard]] QFuture<std::optional<QString>> softDeleteAttachment(AppDatabase& db, qint64 attachmentId);

}  // namespace pv
