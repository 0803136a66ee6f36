// The machine-wide list of recently opened documents, newest first, in
// "recent_documents.json" in the document support folder. Edits of the
// process run one after another through this object's chain (it is owned by
// the state graph: recentDocumentsStoreProvider), each reading the file that
// the one before it wrote and rewriting it whole; an edit runs after a failed
// one all the same. Reads for display are not queued. Callable from any
// thread; the file work runs, and its futures finish, on the object's own
// threads.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "documents/recents/document_meta.h"

class QThreadPool;

namespace pv {

class AtomicFileWriter;

class RecentDocuments {
 public:
  RecentDocuments(QString documentSupportFolder, std::shared_ptr<AtomicFileWriter> writer);
  // Waits for the reads and edits still queued.
  ~RecentDocuments();
  RecentDocuments(const RecentDocuments&) = delete;
  RecentDocuments& operator=(const RecentDocuments&) = delete;

  // The file's path; the folder (with its parents) is made when missing.
  [[nodiscard]] QString filePath() const;

  // The list in file order; empty for a missing, unreadable or malformed
  // file. Never fails.
  [[nodiscard]] QFuture<std::vector<DocumentMeta>> readRecentDocuments() const;

  // Each finishes when its own edit is written, or fails with the write's
  // FileWriteError (the file keeps what it held).
  // `entry` goes first; another entry of its path goes, at most 12 stay.
  [[nodiscard]] QFuture<void> pushRecentDocument(const DocumentMeta& entry);
  // Every entry of `path` goes.
  [[nodiscard]] QFuture<void> removeRecentDocument(const QString& path);
  // The entries of `path` lose their documentUid; nothing is written when
  // none had one.
  [[nodiscard]] QFuture<void> clearRecentDocumentUid(const QString& path);

 private:
  [[nodiscard]] QFuture<void> queue(std::function<void()> edit);
  void rewrite(const std::vector<DocumentMeta>& list) const;
  [[nodiscard]] std::vector<DocumentMeta> readNow() const;

  QString folder_;
  std::shared_ptr<AtomicFileWriter> writer_;
  std::unique_ptr<QThreadPool> reads_;
  // One thread: the edits run in the order queued.
  std::unique_ptr<QThreadPool> edits_;
};

}  // namespace pv
