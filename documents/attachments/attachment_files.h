// The attachment files of a document: the folder "attachments" beside the
// document file, files copied in under free names one at a time per folder,
// and the ".synced" folder where files received from other devices are
// written through part files and found again by their length. Stored names
// and received file names may come from another computer, so none is joined
// into a path before it passes its check. Its futures finish on the thread
// pool (a copy on its folder's own thread).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "database/access/transactions/attachments.h"

namespace pv {

class Clock;

// The copies queued into each attachments folder, for the whole program:
// each starts after the one before it in its folder has finished, whether
// that one succeeded or failed.
class AttachmentCopyChains {
 public:
  AttachmentCopyChains();
  ~AttachmentCopyChains();  // waits for the queued copies
  [[nodiscard]] QFuture<QString> enqueue(const QString& folder, std::function<QString()> copy);

 private:
  std::mutex mutex_;
  // One thread per folder runs its copies in the order queued.
  std::map<QString, std::unique_ptr<QThreadPool>> lanes_;
};

inline constexpr int kStalePartFileSeconds = 600;

class DocumentAttachments final : public AttachmentService {
 public:
  // `clock` must outlive the service.
  DocumentAttachments(QString documentPath, std::shared_ptr<AttachmentCopyChains> chains, const Clock& clock);

  // Computed, not created.
  [[nodiscard]] QString directory() const override;
  // Fails with FileSystemException; a failed copy does not hold up the next.
  [[nodiscard]] QFuture<QString> copyIn(const QString& sourcePath) override;

  [[nodiscard]] QString absolutePath(const QString& storedName) const;
  // Deletes nothing for a name that is not a safe stored path.
  QFuture<void> deleteFile(const QString& storedName) const;
  [[nodiscard]] std::optional<qint64> storedLength(const QString& storedName) const;
  [[nodiscard]] bool isSafeStoredPath(const QString& storedName) const;
  [[nodiscard]] std::function<bool(const QString&)> safeStoredPathTest() const;

  [[nodiscard]] std::optional<QString> syncedDirectory(const QString& blobId) const;
  [[nodiscard]] std::optional<QString> syncedTargetFor(const QString& blobId, const QString& fileName) const;
  [[nodiscard]] std::optional<QString> syncedFileFor(const QString& blobId, qint64 length) const;
  // Fails with ArgumentError ("path") for a target outside the synced
  // folder, else with FileSystemException, leaving no part file.
  QFuture<void> writeSyncedAtomic(const QString& target, QByteArray bytes) const;
  // Deletes part files last modified more than 600 s ago; never fails.
  void sweepPartFiles() const;

 private:
  [[nodiscard]] QString syncedRoot() const;

  QString documentPath_;
  std::shared_ptr<AttachmentCopyChains> chains_;
  const Clock& clock_;
};

// 1 to 200 UTF-16 units, no control character, none of < > : " / \ | ? *,
// not "." or "..", not ending in "." or a blank, not a reserved device name.
[[nodiscard]] bool isPlainFileName(const QString& name);

// The MIME type of a file name's extension, or the empty text.
[[nodiscard]] QString guessMimeType(const QString& fileName);

}  // namespace pv
