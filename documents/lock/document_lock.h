// The lock of a document: one row in its table _pv_document_lock, naming the
// process that holds the document open (pid, host name, machine identifier,
// program). Taken before a document opens and let go when it is replaced or
// closed; save-a-copy and the archive ask whether their target is held.
//
// Every call opens its own short-lived connection on the file (separate from
// the document's AppDatabase), runs on the lock's worker threads, never on
// the caller's, and closes the connection before its future finishes, on
// every path. Owned by the state graph (documentLockProvider); callable from
// any thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "documents/lock/target_hold.h"

class QThreadPool;

namespace pv {

class MachineIdentifier;
struct LockPlatform;

class DocumentLock {
 public:
  DocumentLock(LockPlatform platform, std::shared_ptr<MachineIdentifier> machineIdentifier);
  // Waits for the calls still running.
  ~DocumentLock();
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  // Claims the document for this process, creating the file (and its
  // folders) when missing. A row of this process is rewritten; a row whose
  // holder is gone from this computer is taken over. Fails with
  // DocumentLockedException when another holder has it (on another computer,
  // alive here, or, unless forced, of unknown liveness), with
  // ArgumentValueError "documentKey.length" for a key that is not 32 bytes
  // (before the file is touched), or with the DatabaseError of the file.
  [[nodiscard]] QFuture<void> acquire(const QString& path, const std::optional<QByteArray>& rawKey,
                                      bool forceIfLivenessUnknown) const;

  // Removes the row, whoever wrote it. Never fails.
  [[nodiscard]] QFuture<void> release(const QString& path, const std::optional<QByteArray>& rawKey) const;

  // What the lock of a file about to be replaced says (target_hold.h).
  // Never fails.
  [[nodiscard]] QFuture<TargetHold> targetHold(const QString& path, const std::optional<QByteArray>& rawKey) const;

  // Whether a holder other than this process has the file: targetHold is
  // anything but `free`, so that nothing overwrites a document in use.
  [[nodiscard]] QFuture<bool> isHeldByAnother(const QString& path, const std::optional<QByteArray>& rawKey) const;

  struct Shared;

 private:
  std::shared_ptr<const Shared> shared_;
  std::unique_ptr<QThreadPool> pool_;
};

}  // namespace pv
