// Marking the open document as protected by this device, which the cloud
// key services do (a document is protected here when its file has a
// key-slot sidecar and it is bound to its cloud document on this device),
// and the document manager's reconciliation that asks for it. UI thread
// only; the futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class StateContainer;

class DocumentProtectionMarking {
 public:
  virtual ~DocumentProtectionMarking();
  // True when this call newly marked the document protected by `deviceId`.
  // Never fails: errors are logged and give false. `database` must outlive
  // the future.
  [[nodiscard]] virtual QFuture<bool> reconcile(const QString& userUid, AppDatabase& database,
                                                const QString& deviceId,
                                                const std::optional<QString>& documentPath) const = 0;
};

// None by default: nothing is marked. Start-up binds the cloud key
// services' one over the keychain.
extern const ComputedProvider<std::shared_ptr<const DocumentProtectionMarking>> documentProtectionServiceProvider;

// DocumentManager::reconcileProtectionForActiveDocument: nothing while
// nobody is signed in or no document is open; otherwise this device's
// enrolment id, then the marking of the open document. Never fails: an
// error is logged as "document protection reconcile skipped: " and the
// error.
[[nodiscard]] QFuture<void> reconcileProtectionOfOpenDocument(StateContainer& container);

}  // namespace pv
