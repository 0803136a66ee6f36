#include "cloud/blobs/attachment_blob_sync.h"

#include <QFile>

#include <utility>

#include "cloud/blobs/blob_transfer.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "core/uid.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "documents/attachments/attachment_files.h"

namespace pv {

namespace {

// The file in pieces of one chunk, read as they are asked for.
class FilePieces final : public BytePieceSource {
 public:
  explicit FilePieces(std::unique_ptr<QFile> file) : file_(std::move(file)) {}

  QFuture<std::optional<QByteArray>> next() override {
    if (file_->atEnd()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    QByteArray piece = file_->read(static_cast<qint64>(kBlobChunkPlaintextBytes));
    if (piece.isEmpty()) {
      return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(std::make_exception_ptr(
          FileSystemException("the attachment file could not be read", file_->fileName())));
    }
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(std::move(piece)));
  }

 private:
  std::unique_ptr<QFile> file_;
};

template <class T>
T uploadedValueOf(const QFuture<T>& done) {
  return done.result();
}

}  // namespace

AttachmentBlobSyncService::AttachmentBlobSyncService(std::shared_ptr<AppDatabase> db,
                                                     std::shared_ptr<const DocumentAttachments> files,
                                                     std::shared_ptr<const BlobTransferService> blobs)
    : db_(std::move(db)), files_(std::move(files)), blobs_(std::move(blobs)) {}

QFuture<void> AttachmentBlobSyncService::uploadAttachment(qint64 attachmentId, const SecretBytes& dek,
                                                          const QString& documentUid, const QString& userUid) const {
  // The caller's key may go before the row has been read.
  auto key = std::make_shared<SecretBytes>(SecretBytes::copyOf(dek.view()));
  const std::shared_ptr<AppDatabase> db = db_;
  return continueOn(
      attachmentById(*db, attachmentId),
      [db, key, files = files_, blobs = blobs_, attachmentId, documentUid,
       userUid](const QFuture<std::optional<TransactionAttachment>>& read) mutable -> QFuture<void> {
        std::shared_ptr<SecretBytes> held = std::exchange(key, nullptr);
        const std::optional<TransactionAttachment> row = uploadedValueOf(read);
        if (!row.has_value()) throw StateError("attachment " + std::to_string(attachmentId) + " does not exist");
        if (row->blobId.has_value()) return QtFuture::makeReadyFuture();
        if (!files->isSafeStoredPath(row->storedPath)) {
          throw FileSystemException("the stored path of the attachment is not a plain name");
        }
        auto file = std::make_unique<QFile>(files->absolutePath(row->storedPath));
        if (!file->open(QIODevice::ReadOnly)) {
          throw FileSystemException("the attachment file could not be opened", file->fileName());
        }
        const qint64 length = file->size();
        const QString blobId = newUid();
        QFuture<BlobRef> uploaded = blobs->uploadBlob(blobId, row->mimeType, *held, documentUid, userUid,
                                                      std::make_unique<FilePieces>(std::move(file)), length, userUid);
        held.reset();
        return continueOn(uploaded, [db, blobs, attachmentId, uid = row->uid, documentUid,
                                     userUid](const QFuture<BlobRef>& done) -> QFuture<void> {
          const BlobRef ref = uploadedValueOf(done);
          return continueOn(setAttachmentBlobRefIfAbsent(*db, attachmentId, ref),
                            [db, blobs, ref, uid, documentUid, userUid](const QFuture<bool>& stored) -> QFuture<void> {
                              if (!uploadedValueOf(stored)) {
                                // Deleted meanwhile, or another upload won.
                                return blobs->discardBlob(ref.blobId, ref.contentLength, documentUid, userUid);
                              }
                              if (!uid.has_value()) return QtFuture::makeReadyFuture();
                              return db->setSetting(attachmentAddedHereSettingKey(*uid), QStringLiteral("1"));
                            });
        });
      });
}

QFuture<std::optional<QByteArray>> AttachmentBlobSyncService::downloadAttachment(qint64 attachmentId,
                                                                                 const SecretBytes& dek,
                                                                                 const QString& documentUid,
                                                                                 const QString& userUid) const {
  return continueOn(attachmentById(*db_, attachmentId),
                    [&dek, blobs = blobs_, documentUid,
                     userUid](const QFuture<std::optional<TransactionAttachment>>& read)
                        -> QFuture<std::optional<QByteArray>> {
                      const std::optional<TransactionAttachment> row = uploadedValueOf(read);
                      const std::optional<BlobRef> ref = row.has_value() ? blobRefOf(*row) : std::nullopt;
                      if (!ref.has_value()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
                      return continueOn(blobs->downloadBlob(dek, documentUid, userUid, *ref, userUid),
                                        [](const QFuture<BlobDownloadResult>& done) -> std::optional<QByteArray> {
                                          const BlobDownloadResult result = uploadedValueOf(done);
                                          if (const auto* bytes = std::get_if<BlobDownloaded>(&result)) {
                                            return bytes->bytes;
                                          }
                                          return std::nullopt;
                                        });
                    });
}

AttachmentUploadQueue::AttachmentUploadQueue() : context_(std::make_unique<QObject>()) {}

AttachmentUploadQueue::~AttachmentUploadQueue() = default;

QFuture<void> AttachmentUploadQueue::run(Task task) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> own = promise->future();
  const QFuture<void> previous = tail_.isValid() ? tail_ : QtFuture::makeReadyFuture();
  QObject* const context = context_.get();
  // The tail is only waited for, never read: a failed task does not stop the
  // next. A promise dropped with the context cancels its future.
  whenFinished(context, previous, [context, promise, task = std::move(task)](const QFuture<void>&) {
    QFuture<void> running;
    try {
      running = task();
    } catch (...) {
      promise->setException(std::current_exception());
      promise->finish();
      return;
    }
    whenFinished(context, running,
                 [promise](const QFuture<void>& ended) { future_watch_detail::settle(*promise, ended); });
  });
  tail_ = own;
  return own;
}

}  // namespace pv
