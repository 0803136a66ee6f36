// Attachments as encrypted blobs: one attachment's file uploaded and its
// reference stored on the row, or its blob downloaded; and the one serial
// queue that every attachment upload of the application runs through.
// UI thread only; the futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace pv {

class AppDatabase;
class BlobTransferService;
class DocumentAttachments;
class SecretBytes;

class AttachmentBlobSyncService {
 public:
  // Each call holds the database until it has finished.
  AttachmentBlobSyncService(std::shared_ptr<AppDatabase> db, std::shared_ptr<const DocumentAttachments> files,
                            std::shared_ptr<const BlobTransferService> blobs);

  [[nodiscard]] const std::shared_ptr<AppDatabase>& database() const noexcept { return db_; }
  [[nodiscard]] const DocumentAttachments& files() const noexcept { return *files_; }

  // Uploads the file of a row without a blob and stores its reference once
  // (the first stored reference wins; a losing blob is discarded). Fails
  // for a missing row, a stored path that is not safe, an unreadable file
  // or a failed upload. `dek` is read only while the call starts.
  [[nodiscard]] QFuture<void> uploadAttachment(qint64 attachmentId, const SecretBytes& dek, const QString& documentUid,
                                               const QString& userUid) const;
  // The plaintext of the row's blob; none without a blob or when the blob
  // does not download or decrypt. Storage faults fail the future. `dek`
  // must live until the future has finished.
  [[nodiscard]] QFuture<std::optional<QByteArray>> downloadAttachment(qint64 attachmentId, const SecretBytes& dek,
                                                                      const QString& documentUid,
                                                                      const QString& userUid) const;

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<const DocumentAttachments> files_;
  std::shared_ptr<const BlobTransferService> blobs_;
};

// Tasks run one at a time in the order queued; each starts once the one
// before it has finished, however that one ended, and only while the queue
// lives: a task still queued when it goes never starts, and its future is
// cancelled.
class AttachmentUploadQueue {
 public:
  using Task = std::function<QFuture<void>()>;
  AttachmentUploadQueue();
  ~AttachmentUploadQueue();
  AttachmentUploadQueue(const AttachmentUploadQueue&) = delete;
  AttachmentUploadQueue& operator=(const AttachmentUploadQueue&) = delete;

  // The task's own outcome (a throw from `task` fails it).
  QFuture<void> run(Task task);
  // Goes with the queue: work that continues through it (the tasks' own
  // steps) stops when the queue goes.
  [[nodiscard]] QObject* context() const noexcept { return context_.get(); }

 private:
  std::unique_ptr<QObject> context_;
  QFuture<void> tail_;
};

}  // namespace pv
