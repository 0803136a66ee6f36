// Removing one keychain item where "already gone" counts as done: a delete
// that the platform refuses is checked by reading the item back.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

namespace pv {

class SecretStore;

// Completes when the item is gone. A SecretStoreError of the delete is
// forgiven when the read-back finds no item; when the item is still there,
// or the read-back fails too, the delete's own error is the failure. Any
// other failure of the delete passes on unchanged. Finishes on the
// application's thread, from its event loop.
[[nodiscard]] QFuture<void> deleteSecureItemTreatingMissingAsDone(std::shared_ptr<SecretStore> store,
                                                                  const QString& name);

}  // namespace pv
