// What the transaction form marked on its attachments (files chosen to add,
// stored rows to remove) and the storing of those marks once the
// transaction is stored. UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "ledger/editing/attachment_commit.h"

namespace pv {

class AppDatabase;
class DocumentAttachments;

class AttachmentMarks {
 public:
  AttachmentMarks();
  ~AttachmentMarks();
  AttachmentMarks(const AttachmentMarks&) = delete;
  AttachmentMarks& operator=(const AttachmentMarks&) = delete;

  [[nodiscard]] const std::vector<PendingAttachment>& pending() const noexcept { return marks_->pending; }
  [[nodiscard]] const std::set<qint64>& removed() const noexcept { return marks_->removed; }

  void add(PendingAttachment file);
  // An index past the end changes nothing.
  void removePending(std::size_t index);
  // The row goes when the marks are stored; its file stays until then.
  void removeStored(qint64 attachmentId);

  // Copies the chosen files in with their rows and hands their new ids to
  // `added` (on the UI thread, so their upload can start), then soft-deletes
  // each marked row and deletes its file. Each step done is dropped from the
  // marks, so a repeated commit redoes only what failed. Finishes on the UI
  // thread, failed with the first error (also without a document or its
  // attachments folder); at once when nothing is marked. Goes on when the
  // marks are destroyed meanwhile.
  [[nodiscard]] QFuture<void> commit(AppDatabase* db, std::shared_ptr<DocumentAttachments> files,
                                     qint64 transactionId, std::function<void(std::vector<qint64>)> added);

 private:
  struct Marks {
    std::vector<PendingAttachment> pending;
    std::set<qint64> removed;
  };
  struct Commit;
  static void removeNext(const std::shared_ptr<Commit>& run);

  // Shared with a running commit, which must outlive the form.
  std::shared_ptr<Marks> marks_;
};

}  // namespace pv
