// New documents, copies of the open one, and the file a cloud document is
// taken over from (DocumentManager's members of the same purpose say what
// each does). Its futures finish on the application's thread.
#pragma once

#include <QFuture>

#include <memory>

class QString;

namespace pv {

class ManagerPort;
struct ReplacedDocumentFile;

[[nodiscard]] QFuture<void> createDocument(ManagerPort& port, const QString& path);
[[nodiscard]] QFuture<bool> copySessionDocument(ManagerPort& port, const QString& target);
[[nodiscard]] QFuture<std::shared_ptr<const ReplacedDocumentFile>> captureSessionFile(ManagerPort& port,
                                                                                      const QString& documentUid);
[[nodiscard]] QFuture<void> unbindFile(ManagerPort& port, std::shared_ptr<const ReplacedDocumentFile> file);

}  // namespace pv
