// Attachment sync as the screens reach it: the upload of new attachments
// and of the ones held until this computer holds the document's key, the
// fetch of an attachment's file, and the state values that build their
// services. Uploads go through the application's one upload queue; fetches
// do not. UI thread only; the futures finish on the application's thread.
// Work under way stops when the state container goes (a queued task never
// starts, a result not yet given is cancelled), and each step holds the
// database it uses.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class AttachmentBlobSyncService;
class AttachmentUploadQueue;
class BlobTransferService;
struct TransactionAttachment;

// A readable file on this computer at `path`.
struct AttachmentAvailable {
  QString path;
};
// The file is held only as an encrypted blob, and this computer lacks the key.
struct AttachmentNeedsKey {};
// The row was deleted, or no longer exists.
struct AttachmentRowGone {};
// For diagnostics only; not shown to the user.
struct AttachmentFetchFailed {
  QString reason;
};
using AttachmentFetchResult =
    std::variant<AttachmentAvailable, AttachmentNeedsKey, AttachmentRowGone, AttachmentFetchFailed>;

// Gives the attachment's local file, fetching its blob when needed; never
// fails (a failure is AttachmentFetchFailed).
using AttachmentFetch = std::function<QFuture<AttachmentFetchResult>(StateContainer&, const TransactionAttachment&)>;
extern const ComputedProvider<AttachmentFetch> attachmentFetchProvider;

// Uploads new attachments for the signed-in user; never fails.
using AttachmentUpload =
    std::function<QFuture<void>(std::vector<qint64> attachmentIds, StateContainer&, QString userUid)>;
extern const ComputedProvider<AttachmentUpload> attachmentUploadProvider;

// Over sodiumProvider and blobStorageTransportProvider; fails while there
// is no storage transport.
extern const FutureProvider<std::shared_ptr<const BlobTransferService>> blobTransferServiceProvider;
// Over the open document; made anew when another document is opened.
extern const FutureProvider<std::shared_ptr<const AttachmentBlobSyncService>> attachmentBlobSyncServiceProvider;
// One for the whole run.
extern const ComputedProvider<std::shared_ptr<AttachmentUploadQueue>> attachmentUploadQueueProvider;

// Queues the upload of the attachments just added to the open document;
// finishes when that task has. Skipped when another document has been
// opened by the time the task runs. Those that cannot upload now (not
// synced or not bound here, no key, a failed upload and the ones after it)
// are held for uploadPendingAttachments.
QFuture<void> uploadNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state, QString userUid);
// Holds new attachments of the open document that are not uploaded now (sync
// off, signed out); never fails.
QFuture<void> holdNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state);
// Queues the upload of the held attachments of the open document; the task
// never fails.
QFuture<void> uploadPendingAttachments(StateContainer& state);
// The attachment's file: its own file only when it was added here, else a
// synced copy of its blob, downloaded when there is none yet.
[[nodiscard]] QFuture<AttachmentFetchResult> fetchAttachmentIfMissing(StateContainer& state,
                                                                      const TransactionAttachment& row);

}  // namespace pv
