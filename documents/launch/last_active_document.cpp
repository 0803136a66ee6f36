// The file holds one compact JSON object:
//   {"default": true}      the default document
//   {"path": "<path>"}     a document file
// Anything else reads as nothing stored.
#include "documents/launch/last_active_document.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include "core/future_watch.h"
#include "core/json_text.h"
#include "documents/manager/document_manager.h"
#include "app/preferences/atomic_write.h"
#include "app/state/document_session.h"

namespace pv {

LastActiveDocumentStore::LastActiveDocumentStore(QString documentSupportFolder,
                                                 std::shared_ptr<AtomicFileWriter> writer)
    : folder_(std::move(documentSupportFolder)), writer_(std::move(writer)) {}

QString LastActiveDocumentStore::filePath() const {
  return QDir(folder_).filePath(QString::fromLatin1(kLastActiveDocumentFile));
}

QString LastActiveDocumentStore::restoreMarkerPath() const {
  return QDir(folder_).filePath(QString::fromLatin1(kLaunchRestoreMarkerFile));
}

std::optional<QString> LastActiveDocumentStore::load() const {
  QFile file(filePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.readAll();
  if (text.trimmed().isEmpty()) return std::nullopt;
  const nlohmann::ordered_json parsed = parseOrderedJson(text.toStdString());
  if (!parsed.is_object()) return std::nullopt;
  if (const auto found = parsed.find("default"); found != parsed.end() && found->is_boolean() && found->get<bool>()) {
    return QString::fromLatin1(kDefaultDocumentStoreValue);
  }
  if (const auto found = parsed.find("path"); found != parsed.end() && found->is_string()) {
    const QString path = QString::fromStdString(found->get<std::string>());
    if (!path.isEmpty()) return path;
  }
  return std::nullopt;
}

QFuture<void> LastActiveDocumentStore::save(const QString& value) const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (value == QLatin1String(kDefaultDocumentStoreValue)) {
    object["default"] = true;
  } else {
    object["path"] = value.toStdString();
  }
  QDir().mkpath(folder_);
  // A failed write is dropped; watched, as the write finishes on the pool.
  return continueOn(writer_->atomicWriteString(filePath(), QString::fromStdString(dumpJson(object))),
                    [](const QFuture<void>&) {});
}

std::optional<QString> mapSessionToStoreValue(const DocumentSession& session, const QString& defaultDocumentPath) {
  if (session.closed) return std::nullopt;
  if (!session.path.isEmpty() && !DocumentManager::sameFile(session.path, defaultDocumentPath)) return session.path;
  return QString::fromLatin1(kDefaultDocumentStoreValue);
}

}  // namespace pv
