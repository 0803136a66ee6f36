// What the document manager's chains reach of it: the session (the open
// document, its key, the generation), the services, and the few steps that
// change the session or queue behind it. The manager is the one
// implementation; each chain is handed it instead of the manager itself.
// UI thread only; its futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace pv {

class AppDatabase;
class DocumentLock;
class RecentDocuments;
class StateContainer;
class WipedKey;
struct DocumentManagerServices;
struct DocumentSession;
struct OpenStepsHost;
enum class TargetHold;

struct OpenOptions {
  bool allowMissingFile = false;  // a new document: the lock creates the file
  std::optional<QByteArray> documentKey;  // the 32-byte key of an encrypted document
  bool forceIfLivenessUnknown = false;    // take over a holder that could not be checked
};

class ManagerPort {
 public:
  // Continuations on it die with the manager.
  [[nodiscard]] virtual QObject* anchor() = 0;
  [[nodiscard]] virtual const DocumentSession& session() const = 0;
  [[nodiscard]] virtual const std::shared_ptr<const WipedKey>& sessionKey() const = 0;
  [[nodiscard]] virtual int sessionGeneration() const = 0;
  [[nodiscard]] virtual const QString& defaultPath() const = 0;
  [[nodiscard]] virtual const std::shared_ptr<DocumentManagerServices>& services() const = 0;
  [[nodiscard]] virtual const std::shared_ptr<DocumentLock>& lock() const = 0;
  [[nodiscard]] virtual const std::shared_ptr<RecentDocuments>& recents() const = 0;
  [[nodiscard]] virtual StateContainer& stateContainer() const = 0;
  // True once the manager has stopped.
  [[nodiscard]] virtual bool disposed() const = 0;

  // A database object for the file, not opened yet; `prepared` arms its
  // import-stash clean-up and its dates-correction backup.
  [[nodiscard]] virtual std::shared_ptr<AppDatabase> database(const QString& path,
                                                              const std::shared_ptr<const WipedKey>& key,
                                                              bool prepared) = 0;
  // Makes `next` the session; finishes once the previous database has
  // closed and its lock is released.
  virtual QFuture<void> activate(DocumentSession next, std::shared_ptr<const WipedKey> nextKey) = 0;
  // Leaves the welcome page for the default document underneath.
  virtual void showHome() = 0;
  virtual QFuture<void> closeDatabase(std::shared_ptr<AppDatabase> db) = 0;
  // Opens through the open queue, as DocumentManager::openDocument.
  [[nodiscard]] virtual QFuture<void> queueOpen(const QString& path, OpenOptions options) = 0;
  // Runs `work` after every earlier open and restore has finished.
  [[nodiscard]] virtual QFuture<void> inOpenQueue(std::function<QFuture<void>()> work) = 0;

  // The lock's calls, one after another.
  [[nodiscard]] virtual QFuture<void> acquireLock(const QString& path, const std::shared_ptr<const WipedKey>& key,
                                                  bool force) = 0;
  [[nodiscard]] virtual QFuture<TargetHold> targetHold(const QString& path,
                                                       const std::shared_ptr<const WipedKey>& key) = 0;
  // After `closed`, so that the document's own connection is not writing it.
  virtual QFuture<void> releaseLockAfter(QFuture<void> closed, const QString& path,
                                         std::shared_ptr<const WipedKey> key) = 0;

  virtual void stepReached(const char* step) const = 0;
  [[nodiscard]] virtual OpenStepsHost stepsHost(const QString& documentPath) = 0;
  virtual void recordAnomaly(const QString& code, std::vector<std::pair<QString, QVariant>> data) = 0;
  virtual void setOpenError(const QString& text) = 0;

  // The open document's file, or the default document's while none is open.
  [[nodiscard]] QString sessionFile() const;

 protected:
  ~ManagerPort() = default;
};

}  // namespace pv
