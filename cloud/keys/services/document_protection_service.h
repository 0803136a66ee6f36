// The end of a synchronised document's life on this device: the mark that
// this device protects its copy with a password (a synchronised row, so the
// account's other devices learn it), the join of an empty ledger to an
// existing cloud document so that the next pull fills it, and the texts
// that say why a pull stopped at a document list signed by a device this
// installation has not verified. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "documents/encryption/protection_reconcile.h"

namespace pv {

class AppDatabase;
class Clock;
class DocumentBinding;
class DocumentLocationStore;
class Sodium;
struct DeviceEnrollmentRecord;

// Marks the document protected by this device when its file has a key-slot
// sidecar, it has a cloud uid and its binding matches here. Never fails.
class DocumentProtectionService final : public DocumentProtectionMarking {
 public:
  explicit DocumentProtectionService(std::shared_ptr<const DocumentBinding> binding);

  [[nodiscard]] QFuture<bool> reconcile(const QString& userUid, AppDatabase& database, const QString& deviceId,
                                        const std::optional<QString>& documentPath) const override;

 private:
  std::shared_ptr<const DocumentBinding> binding_;
};

struct DocumentJoined {
  friend bool operator==(const DocumentJoined&, const DocumentJoined&) = default;
};
struct DocumentJoinAlreadyBoundLocally {
  friend bool operator==(const DocumentJoinAlreadyBoundLocally&, const DocumentJoinAlreadyBoundLocally&) = default;
};
struct DocumentJoinRefusedNotEmpty {
  friend bool operator==(const DocumentJoinRefusedNotEmpty&, const DocumentJoinRefusedNotEmpty&) = default;
};
using DocumentJoinResult = std::variant<DocumentJoined, DocumentJoinAlreadyBoundLocally, DocumentJoinRefusedNotEmpty>;

// Ties the open, empty document to a cloud document of the account. Nothing
// goes to the cloud and no key is needed: the DEK arrives apart and the
// next pull fills the ledger. The binding's keychain half is written first,
// then "sync.documentUid", "sync.accountUid", the file's nonce, the reset
// pull position and the default portfolio without its uid and stamp in one
// database transaction, the location last: a failure never leaves a file
// that names its cloud document without a binding, so a rerun can finish
// the join. A document with any account row is refused with nothing
// written. Keychain and database failures pass through.
class DocumentMaterializationService {
 public:
  // `database` must outlive the futures. The clock defaults to the system's.
  DocumentMaterializationService(std::shared_ptr<const Sodium> sodium, AppDatabase& database,
                                 std::shared_ptr<const DocumentBinding> binding,
                                 std::shared_ptr<const DocumentLocationStore> locations,
                                 std::shared_ptr<Clock> clock = nullptr);

  [[nodiscard]] QFuture<DocumentJoinResult> join(const QString& cloudDocumentUid, const QString& userUid) const;

 private:
  std::shared_ptr<const Sodium> sodium_;
  AppDatabase* database_;
  std::shared_ptr<const DocumentBinding> binding_;
  std::shared_ptr<const DocumentLocationStore> locations_;
  std::shared_ptr<Clock> clock_;
};

// The picker label of the first entry with the signer's id, else "that
// device".
[[nodiscard]] QString signerDeviceWords(const std::vector<DeviceEnrollmentRecord>& devices,
                                        const QString& signerDeviceId);
[[nodiscard]] QString signerNotVerifiedLine(const QString& signerWords);
// The line, a line break and what to do when that device is gone.
[[nodiscard]] QString signerNotVerifiedLines(const QString& signerWords);

}  // namespace pv
