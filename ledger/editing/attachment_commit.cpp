#include "ledger/editing/attachment_commit.h"

#include <QFile>

#include <exception>
#include <utility>

#include "core/future_watch.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/schema/attachment_files.h"
#include "documents/attachments/attachment_files.h"

namespace pv {

QFuture<std::vector<qint64>> addPendingAttachments(AppDatabase& db, std::shared_ptr<DocumentAttachments> files,
                                                   std::vector<PendingAttachment> pending, qint64 transactionId) {
  // The copies of this call, for the clean-up after a failure.
  auto copied = std::make_shared<std::vector<QString>>();
  const QString folder = files->directory();
  return db.transaction<std::vector<qint64>>(
      [&db, files, pending = std::move(pending), transactionId, copied, folder](TransactionContext& tx) {
        std::vector<QString> stored;
        for (const PendingAttachment& file : pending) {
          // A copy runs on its folder's own thread, so the worker may wait.
          const QString name = files->copyIn(file.path).result();
          const std::optional<QString> path = attachmentFilePath(folder, name);
          if (!path.has_value()) throw StateError("copyIn: the stored name is not a plain name");
          copied->push_back(*path);
          stored.push_back(name);
        }
        std::vector<qint64> ids;
        for (std::size_t i = 0; i < pending.size(); ++i) {
          ids.push_back(
              addAttachment(db, tx, pending[i].name, guessMimeType(pending[i].name), stored[i], transactionId));
        }
        return ids;
      },
      [copied](const QFuture<std::vector<qint64>>& done) {
        QFuture<std::vector<qint64>> ended(done);
        bool failed = ended.isCanceled();
        try {
          rethrowIfFailed(ended);
        } catch (...) {
          failed = true;
        }
        if (!failed) return;
        for (const QString& path : *copied) (void)QFile::remove(path);
      });
}

QFuture<std::optional<QString>> softDeleteAttachment(AppDatabase& db, qint64 attachmentId) {
  return db.transaction<std::optional<QString>>([&db, attachmentId](TransactionContext& tx) {
    std::optional<QString> stored = attachmentStoredPath(db, tx, attachmentId);
    if (stored.has_value()) deleteAttachment(db, tx, attachmentId);
    return stored;
  });
}

}  // namespace pv
