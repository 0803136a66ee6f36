// How the transaction dialog reaches an attachment's file and the upload of
// new ones: values of the state graph, so that the cloud blob transfer can
// take their place. This build has no blob transfer: the fetch finds files
// that are already on this computer, and the upload holds new attachments
// until the document's key is held. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <variant>
#include <vector>

#include "app/state/state_container.h"

namespace pv {

struct TransactionAttachment;

// The file is on this computer at `path`.
struct AttachmentAvailable {
  QString path;
};
// The file is held only as an encrypted blob, and this computer lacks the key.
struct AttachmentNeedsKey {};
// The row was deleted meanwhile.
struct AttachmentRowGone {};
struct AttachmentFetchFailed {
  QString reason;
};
using AttachmentFetchResult =
    std::variant<AttachmentAvailable, AttachmentNeedsKey, AttachmentRowGone, AttachmentFetchFailed>;

// Gives the attachment's local file; finishes on the UI thread and never fails
// (a failure is AttachmentFetchFailed).
using AttachmentFetch = std::function<QFuture<AttachmentFetchResult>(StateContainer&, const TransactionAttachment&)>;
extern const ComputedProvider<AttachmentFetch> attachmentFetchProvider;

// Starts uploading the new attachments as encrypted blobs, for the signed-in
// user; not waited for, failures ignored.
using AttachmentUpload = std::function<void(std::vector<qint64> attachmentIds, StateContainer&, QString userUid)>;
extern const ComputedProvider<AttachmentUpload> attachmentUploadProvider;

// The fetch of this build, reached through attachmentFetchProvider. A stored
// name is joined to the folder only through attachmentFilePath: a name that
// arrived by sync and is not plain counts as a missing file.
[[nodiscard]] QFuture<AttachmentFetchResult> fetchAttachmentIfMissing(StateContainer& state,
                                                                      const TransactionAttachment& row);
// The upload of this build: records the attachments as waiting for the key.
void uploadNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state, QString userUid);

}  // namespace pv
