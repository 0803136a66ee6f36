// Which document was active when the application last ran, kept in
// "last_active_document.json" in the document support folder, and the empty
// marker "last_active_document_restoring.marker" beside it that exists only
// while a launch restore is opening a document. UI thread; a save's future
// finishes on the application's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace pv {

class AtomicFileWriter;
struct DocumentSession;

inline constexpr const char* kLastActiveDocumentFile = "last_active_document.json";
inline constexpr const char* kLaunchRestoreMarkerFile = "last_active_document_restoring.marker";
// The stored value naming the default document.
inline constexpr const char* kDefaultDocumentStoreValue = "<default>";

class LastActiveDocumentStore {
 public:
  LastActiveDocumentStore(QString documentSupportFolder, std::shared_ptr<AtomicFileWriter> writer);

  [[nodiscard]] QString filePath() const;
  [[nodiscard]] QString restoreMarkerPath() const;

  // "<default>", a document path, or none for a missing, empty, unreadable
  // or malformed file.
  [[nodiscard]] std::optional<QString> load() const;
  // {"default": true} for "<default>", else {"path": value}; written
  // atomically after the earlier writes of the file. Never fails.
  QFuture<void> save(const QString& value) const;

 private:
  QString folder_;
  std::shared_ptr<AtomicFileWriter> writer_;
};

// None for a closed session; the session's path when it is not the default
// document; "<default>" otherwise.
[[nodiscard]] std::optional<QString> mapSessionToStoreValue(const DocumentSession& session,
                                                            const QString& defaultDocumentPath);

}  // namespace pv
