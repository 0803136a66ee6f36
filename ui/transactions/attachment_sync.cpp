#include "ui/transactions/attachment_sync.h"

#include <QFileInfo>
#include <QPromise>

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "core/future_watch.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/schema/attachment_files.h"
#include "database/tables/transaction_attachments_table.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"

namespace pv {

namespace {

// Where the file lies on this computer: the attachments folder, or the
// folder of files received from other devices; none when it is not there.
std::optional<QString> localFileOf(const DocumentAttachments& files, const TransactionAttachment& row) {
  if (const std::optional<QString> path = attachmentFilePath(files.directory(), row.storedPath)) {
    if (QFileInfo(*path).isFile()) return path;
  }
  if (row.blobId.has_value() && row.blobContentLength.has_value()) {
    return files.syncedFileFor(*row.blobId, *row.blobContentLength);
  }
  return std::nullopt;
}

AttachmentFetchResult lookUp(StateContainer& state, const TransactionAttachment& row) {
  const std::shared_ptr<DocumentAttachments> files = state.read(attachmentServiceProvider);
  if (files == nullptr) return AttachmentFetchFailed{QStringLiteral("no document is open")};
  if (std::optional<QString> path = localFileOf(*files, row)) return AttachmentAvailable{std::move(*path)};
  // Held only as a blob: fetching it needs the document's key, which this
  // build never holds.
  if (row.blobId.has_value()) return AttachmentNeedsKey{};
  return AttachmentFetchFailed{QStringLiteral("the file is missing")};
}

}  // namespace

QFuture<AttachmentFetchResult> fetchAttachmentIfMissing(StateContainer& state, const TransactionAttachment& row) {
  AppDatabase* db = state.read(databaseProvider);
  if (db == nullptr || !row.uid.has_value()) return QtFuture::makeReadyFuture(lookUp(state, row));
  auto promise = std::make_shared<QPromise<AttachmentFetchResult>>();
  promise->start();
  QFuture<AttachmentFetchResult> result = promise->future();
  // The state container outlives the screens that fetch.
  whenFinished(attachmentsWithUids(*db, std::set<QString>{*row.uid}),
               [promise, &state, row](const QFuture<std::vector<TransactionAttachment>>& done) {
                 AttachmentFetchResult answer = AttachmentFetchFailed{QStringLiteral("the row could not be read")};
                 try {
                   QFuture<std::vector<TransactionAttachment>> live(done);
                   if (live.resultCount() > 0) {
                     answer = live.result().empty() ? AttachmentFetchResult(AttachmentRowGone{}) : lookUp(state, row);
                   }
                 } catch (...) {
                   // answered as failed
                 }
                 promise->addResult(std::move(answer));
                 promise->finish();
               });
  return result;
}

void uploadNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state, QString userUid) {
  (void)userUid;
  AppDatabase* db = state.read(databaseProvider);
  if (db == nullptr || attachmentIds.empty()) return;
  // Failures are ignored: the uploads are tried again when sync runs.
  (void)db->transaction<void>([db, ids = std::move(attachmentIds)](TransactionContext& tx) {
    const QStringList uids = attachmentUidsOfIds(*db, tx, ids);
    if (!uids.isEmpty()) holdAttachmentUploadsForKey(*db, tx, uids);
  });
}

const ComputedProvider<AttachmentFetch> attachmentFetchProvider(
    QStringLiteral("attachmentFetchProvider"), [](Ref&) -> AttachmentFetch { return fetchAttachmentIfMissing; });

const ComputedProvider<AttachmentUpload> attachmentUploadProvider(
    QStringLiteral("attachmentUploadProvider"), [](Ref&) -> AttachmentUpload { return uploadNewAttachments; });

}  // namespace pv
