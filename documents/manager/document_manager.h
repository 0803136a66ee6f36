// The document manager: the one open document of the application and the
// checks between a file on disk and the session the rest of the application
// works on. Its state is the DocumentSession the state graph derives the
// database from (documentManagerProvider, bound by start-up through
// documentManagerOverride()).
//
// There is always a session: the first use opens the default document and
// prepares it in the background (its start-up chain). Opens run one after
// another through a queue; each activation of a new session bumps the
// generation, and the default document's chain gives up once it changed.
// The manager holds that session; each operation's chain lives in its own
// unit and reaches the manager through ManagerPort (manager_port.h).
// UI thread only; its futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/document_session.h"
#include "documents/manager/manager_port.h"

namespace pv {

class AppDatabase;
class DocumentLock;
class RecentDocuments;
class SecretBytes;
class WipedKey;
struct ArchiveOutcome;
struct ArchivePlan;
struct DocumentManagerServices;
struct OpenStepsHost;

// The document a cloud document is about to be taken over from: its path
// (none for the default document), a copy of its key and its cloud uid. The
// key copy is wiped when the value goes, or earlier by dispose.
struct ReplacedDocumentFile {
  std::optional<QString> path;
  std::shared_ptr<const WipedKey> key;
  QString documentUid;

  // Overwrites the key copy with zeros; nothing for a plain document.
  void dispose() const noexcept;
};

using SharedSecret = std::shared_ptr<const SecretBytes>;

class DocumentManager final : public DocumentSessionController, private ManagerPort {
 public:
  static constexpr const char* kDefaultName = "Pennyvane";

  DocumentManager();
  ~DocumentManager() override;

  DocumentSession build(Ref& ref) override;
  // Sessions change only through the operations below.
  void setSession(DocumentSession) = delete;

  // Opens the document and makes it the session. Finishes when the session
  // is active, its recent-documents entry written and a pending audit
  // handled; fails with a refusal of document_exceptions.h, of the lock or
  // of the database, leaving the previous session as it was.
  [[nodiscard]] QFuture<void> openDocument(const QString& path, OpenOptions options = {});
  // Creates an empty document at `path`, replacing the file there unless it
  // is open here or held by another process, and opens it.
  [[nodiscard]] QFuture<void> newDocument(const QString& path);
  // The welcome page over the default document.
  [[nodiscard]] QFuture<void> closeDocument();
  // Leaves the welcome page for the default document underneath.
  void openHome();
  // Copies the open document (key sidecar and attachments too) to `target`
  // and opens the copy. False when the open database is being closed.
  [[nodiscard]] QFuture<bool> saveAsCopy(const QString& target);
  // The open document, when it is the file of cloud document `documentUid`.
  [[nodiscard]] QFuture<std::shared_ptr<const ReplacedDocumentFile>> captureForReplacement(
      const QString& documentUid);
  // Clears the cloud binding of a replaced file and of its recents entry.
  [[nodiscard]] QFuture<void> unbindReplacedFile(std::shared_ptr<const ReplacedDocumentFile> file);

  // Backups of the open document (the default document's file while no file
  // is open), each after the document's import-stash clean-up; the path of
  // the backup, or none when the database was closed meanwhile or no backup
  // could be taken. Each backup taken moves the backup epoch on.
  [[nodiscard]] QFuture<std::optional<QString>> snapshotBeforeImport();
  [[nodiscard]] QFuture<std::optional<QString>> manualSnapshot();
  // None, taking nothing, when `db` is not the open document's database.
  [[nodiscard]] QFuture<std::optional<QString>> snapshotBeforeCatchUp(const AppDatabase* db);
  // The copy runs inside a transaction of the document, so no write commits
  // while the file is copied.
  [[nodiscard]] QFuture<std::optional<QString>> snapshotBeforeArchive();
  // Puts a backup in place of the open document and opens it again, after
  // every earlier open. Refused with BackupRestoreRefusedException, before
  // anything changes, when the backup is not a sound document under the
  // key it would open with; with PreRestoreBackupFailedException when the
  // document's own "pre-restore" backup cannot be taken. Does nothing when
  // the open database was closed meanwhile. Once the document is closed for
  // the restore, a failure leaves the closed placeholder session.
  [[nodiscard]] QFuture<void> restoreFromBackup(const QString& backupPath);

  // Encryption at rest (documents/encryption/encryption_chains.cpp).
  // Encrypts the open document's file under a new key with a password slot
  // and a recovery-code slot, opens it again with that key and deletes its
  // plain backups; gives the backups that could not be deleted. Refused
  // (StateError) for the default document, a document without a file, one
  // that is encrypted already, and when the pre-encrypt backup fails.
  [[nodiscard]] QFuture<std::vector<QString>> enableEncryption(SharedSecret passwordBytes,
                                                               SharedSecret recoveryCodeBytes);
  // Re-wraps the open document's slots once the current password opened them.
  [[nodiscard]] QFuture<void> changePassword(SharedSecret currentPasswordBytes, SharedSecret newPasswordBytes,
                                             SharedSecret newRecoveryCodeBytes);
  // The document key of the file at `path`.
  [[nodiscard]] QFuture<SharedSecret> unlockWithPassword(const QString& path, SharedSecret passwordBytes);
  // Opens the document with the key its recovery code unlocks, then re-wraps
  // its slots under the new secrets, so that the old ones stop working.
  [[nodiscard]] QFuture<void> openDocumentAfterRecovery(const QString& path, bool forceIfLivenessUnknown,
                                                        SharedSecret newPasswordBytes,
                                                        SharedSecret newRecoveryCodeBytes,
                                                        SharedSecret recoveryCodeBytes);

  // How many transactions an archive of the open document up to `cutOff`
  // would remove (planArchive on its database).
  [[nodiscard]] QFuture<ArchivePlan> planArchiveOfActive(QDate cutOff);
  // Writes the archive of the open document up to `cutOff` to `target` and,
  // when asked, takes a "pre-archive" backup and removes the archived
  // transactions. Fails with DocumentIsOpenException when `target` is this
  // document, DocumentLockedException when another process or machine holds
  // it, ArchiveFailure when the archive cannot be written, and
  // ArchiveInvariantViolated when a removal would change a balance; every
  // other stop after the archive is written is the outcome's.
  [[nodiscard]] QFuture<ArchiveOutcome> archiveUpTo(const QString& target, bool removeArchived, QDate cutOff);

  // Marks the open document protected by this device when it may be
  // (reconcileProtectionOfOpenDocument, encryption/protection_reconcile.h).
  // Never fails.
  [[nodiscard]] QFuture<void> reconcileProtectionForActiveDocument();

  [[nodiscard]] const QString& defaultDocumentPath() const noexcept { return defaultPath_; }
  [[nodiscard]] int generation() const noexcept { return generation_; }
  // The default document's start-up chain begun at first use; it never fails.
  [[nodiscard]] QFuture<void> defaultDocumentChain() const { return bootChain_; }

  // Two paths name the same file when equal once absolute and normalised
  // (symbolic links are not resolved).
  [[nodiscard]] static bool sameFile(const QString& a, const QString& b);

 private:
  // ManagerPort: what the chains reach of the session.
  QObject* anchor() override { return &anchor_; }
  const DocumentSession& session() const override { return state(); }
  const std::shared_ptr<const WipedKey>& sessionKey() const override { return activeKey_; }
  int sessionGeneration() const override { return generation_; }
  const QString& defaultPath() const override { return defaultPath_; }
  const std::shared_ptr<DocumentManagerServices>& services() const override { return services_; }
  const std::shared_ptr<DocumentLock>& lock() const override { return lock_; }
  const std::shared_ptr<RecentDocuments>& recents() const override { return recents_; }
  StateContainer& stateContainer() const override { return container(); }
  bool disposed() const override { return disposed_; }
  std::shared_ptr<AppDatabase> database(const QString& path, const std::shared_ptr<const WipedKey>& key,
                                        bool prepared) override;
  QFuture<void> activate(DocumentSession next, std::shared_ptr<const WipedKey> nextKey) override;
  void showHome() override { openHome(); }
  QFuture<void> closeDatabase(std::shared_ptr<AppDatabase> db) override;
  QFuture<void> queueOpen(const QString& path, OpenOptions options) override {
    return openDocument(path, std::move(options));
  }
  QFuture<void> inOpenQueue(std::function<QFuture<void>()> work) override;
  QFuture<void> acquireLock(const QString& path, const std::shared_ptr<const WipedKey>& key, bool force) override;
  QFuture<TargetHold> targetHold(const QString& path, const std::shared_ptr<const WipedKey>& key) override;
  QFuture<void> releaseLockAfter(QFuture<void> closed, const QString& path,
                                 std::shared_ptr<const WipedKey> key) override;
  void stepReached(const char* step) const override;
  OpenStepsHost stepsHost(const QString& documentPath) override;
  void recordAnomaly(const QString& code, std::vector<std::pair<QString, QVariant>> data) override;
  void setOpenError(const QString& text) override;

  // Runs `work` after every earlier call on the lock.
  template <class T>
  [[nodiscard]] QFuture<T> inLockQueue(std::function<QFuture<T>()> work);
  void stopped() override;

  // The session.
  QObject anchor_;  // continuations die with the manager
  std::shared_ptr<DocumentManagerServices> services_;
  std::shared_ptr<DocumentLock> lock_;
  std::shared_ptr<RecentDocuments> recents_;
  QString defaultPath_;
  std::shared_ptr<const WipedKey> activeKey_;  // the open document's key
  int generation_ = 0;                         // moves on with each activation
  bool built_ = false;
  bool disposed_ = false;
  QFuture<void> openChain_;  // the tail of the open queue; never fails
  QFuture<void> lockQueue_;  // the tail of the lock's calls; never fails
  QFuture<void> bootChain_;
};

}  // namespace pv
