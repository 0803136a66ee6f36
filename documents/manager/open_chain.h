// Opening a document: what an interrupted operation left beside it, the
// checks, the lock, the preparation, the activation and the steps after it;
// and the integrity check and recents entry the default document's chain
// shares. Its futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class QString;

namespace pv {

class AppDatabase;
class ManagerPort;
class WipedKey;
struct DocumentMeta;
struct OpenOptions;

// The open DocumentManager::openDocument queues; the key is taken (and the
// given copy wiped) at once.
[[nodiscard]] std::function<QFuture<void>()> openingOf(ManagerPort& port, const QString& path, OpenOptions options);
// An open from work that already runs in the open queue; `withJournal`
// carries out an encryption journal found beside the document.
[[nodiscard]] QFuture<void> openWithinQueue(ManagerPort& port, const QString& path,
                                            std::optional<QByteArray> documentKey, bool withJournal);
// After a restore: the default document is prepared again without the
// quick check; a document file opens as usual, with the kept key only when
// the restored file has a key sidecar.
[[nodiscard]] QFuture<void> reopenRestored(ManagerPort& port, const QString& path,
                                           const std::shared_ptr<const WipedKey>& key, bool defaultDocument);
// The integrity check; false, recording the anomaly, when it fails. Once
// `expectGeneration` is no longer the session's, fails with
// BootGenerationSupersededException instead.
[[nodiscard]] QFuture<bool> quickCheckOk(ManagerPort& port, std::shared_ptr<AppDatabase> db, bool defaultDocument,
                                         std::optional<int> expectGeneration);
// The recents entry of the document at `path`.
[[nodiscard]] QFuture<DocumentMeta> recentsEntryOf(ManagerPort& port, const QString& path,
                                                   std::shared_ptr<AppDatabase> db);

}  // namespace pv
