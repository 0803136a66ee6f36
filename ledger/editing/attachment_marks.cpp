#include "ledger/editing/attachment_marks.h"

#include <QPromise>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/attachments/attachment_files.h"

namespace pv {

struct AttachmentMarks::Commit {
  AppDatabase* db = nullptr;
  std::shared_ptr<DocumentAttachments> files;
  std::weak_ptr<Marks> marks;
  std::vector<qint64> removals;
  std::size_t next = 0;
  QPromise<void> promise;

  void fail(std::exception_ptr error) {
    promise.setException(std::move(error));
    promise.finish();
  }
};

AttachmentMarks::AttachmentMarks() : marks_(std::make_shared<Marks>()) {}

AttachmentMarks::~AttachmentMarks() = default;

void AttachmentMarks::add(PendingAttachment file) { marks_->pending.push_back(std::move(file)); }

void AttachmentMarks::removePending(std::size_t index) {
  if (index >= marks_->pending.size()) return;
  marks_->pending.erase(marks_->pending.begin() + static_cast<std::ptrdiff_t>(index));
}

void AttachmentMarks::removeStored(qint64 attachmentId) { marks_->removed.insert(attachmentId); }

QFuture<void> AttachmentMarks::commit(AppDatabase* db, std::shared_ptr<DocumentAttachments> files,
                                      qint64 transactionId, std::function<void(std::vector<qint64>)> added) {
  if (marks_->pending.empty() && marks_->removed.empty()) return QtFuture::makeReadyFuture();
  auto run = std::make_shared<Commit>();
  run->promise.start();
  QFuture<void> done = run->promise.future();
  run->db = db;
  run->files = std::move(files);
  run->marks = marks_;
  run->removals.assign(marks_->removed.begin(), marks_->removed.end());
  if (run->db == nullptr || run->files == nullptr) {
    run->fail(std::make_exception_ptr(StateError("no document is open to hold the attachments")));
    return done;
  }
  if (marks_->pending.empty()) {
    removeNext(run);
    return done;
  }
  whenFinished(addPendingAttachments(*run->db, run->files, marks_->pending, transactionId),
               [run, stored = marks_->pending, added = std::move(added)](const QFuture<std::vector<qint64>>& ended) {
                 std::vector<qint64> ids;
                 try {
                   QFuture<std::vector<qint64>> result(ended);
                   if (result.resultCount() == 0) throw StateError("adding the attachments was cancelled");
                   ids = result.result();
                 } catch (...) {
                   return run->fail(std::current_exception());
                 }
                 if (const std::shared_ptr<Marks> marks = run->marks.lock()) {
                   // Only the files stored now leave the list.
                   for (const PendingAttachment& file : stored) {
                     const auto found = std::find(marks->pending.begin(), marks->pending.end(), file);
                     if (found != marks->pending.end()) marks->pending.erase(found);
                   }
                   if (added) added(std::move(ids));
                 }
                 removeNext(run);
               });
  return done;
}

void AttachmentMarks::removeNext(const std::shared_ptr<Commit>& run) {
  if (run->next == run->removals.size()) {
    run->promise.finish();
    return;
  }
  const qint64 id = run->removals[run->next++];
  whenFinished(softDeleteAttachment(*run->db, id), [run, id](const QFuture<std::optional<QString>>& ended) {
    std::optional<QString> stored;
    try {
      QFuture<std::optional<QString>> result(ended);
      if (result.resultCount() == 0) throw StateError("removing the attachment was cancelled");
      stored = result.result();
    } catch (...) {
      return run->fail(std::current_exception());
    }
    if (const std::shared_ptr<Marks> marks = run->marks.lock()) marks->removed.erase(id);
    if (!stored.has_value()) return removeNext(run);
    // The row is gone for good now; its file follows. An unsafe name deletes nothing.
    whenFinished(run->files->deleteFile(*stored), [run](const QFuture<void>& deleted) {
      if (const std::exception_ptr failure = failureOf(deleted)) return run->fail(failure);
      removeNext(run);
    });
  });
}

}  // namespace pv
