#include "documents/recents/recent_documents.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "core/pool_task.h"
#include "documents/recents/recent_documents_list.h"
#include "app/preferences/atomic_write.h"

namespace pv {

RecentDocuments::RecentDocuments(QString documentSupportFolder, std::shared_ptr<AtomicFileWriter> writer)
    : folder_(std::move(documentSupportFolder)),
      writer_(std::move(writer)),
      reads_(std::make_unique<QThreadPool>()),
      edits_(std::make_unique<QThreadPool>()) {
  edits_->setMaxThreadCount(1);
}

RecentDocuments::~RecentDocuments() {
  edits_->waitForDone();
  reads_->waitForDone();
}

QString RecentDocuments::filePath() const {
  QDir().mkpath(folder_);
  return QDir(folder_).filePath(QStringLiteral("recent_documents.json"));
}

std::vector<DocumentMeta> RecentDocuments::readNow() const {
  QFile file(filePath());
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  return decodeRecents(QString::fromUtf8(file.readAll()));
}

void RecentDocuments::rewrite(const std::vector<DocumentMeta>& list) const {
  // Waits here so that the next edit reads what this one wrote; a failed
  // write throws its FileWriteError.
  writer_->atomicWriteString(filePath(), encodeRecents(list)).waitForFinished();
}

QFuture<std::vector<DocumentMeta>> RecentDocuments::readRecentDocuments() const {
  return QtConcurrent::run(reads_.get(), [this] {
    try {
      return readNow();
    } catch (...) {
      return std::vector<DocumentMeta>();
    }
  });
}

QFuture<void> RecentDocuments::queue(std::function<void()> edit) {
  // Behind a promise: a caller that waits must not run an edit ahead of its
  // turn, as it could with QtConcurrent::run's own future.
  return runOnPool<void>(std::move(edit), edits_.get());
}

QFuture<void> RecentDocuments::pushRecentDocument(const DocumentMeta& entry) {
  return queue([this, entry] { rewrite(mergeRecent(readNow(), entry)); });
}

QFuture<void> RecentDocuments::removeRecentDocument(const QString& path) {
  return queue([this, path] { rewrite(removeRecent(readNow(), path)); });
}

QFuture<void> RecentDocuments::clearRecentDocumentUid(const QString& path) {
  return queue([this, path] {
    const std::vector<DocumentMeta> before = readNow();
    const std::vector<DocumentMeta> after = withoutRecentDocumentUid(before, path);
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i].documentUid != after[i].documentUid) {
        rewrite(after);
        return;
      }
    }
  });
}

}  // namespace pv
