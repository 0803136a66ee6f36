#include "keychain/secure_item_delete.h"

#include <exception>
#include <optional>

#include "core/future_watch.h"
#include "keychain/secret_store.h"

namespace pv {

QFuture<void> deleteSecureItemTreatingMissingAsDone(std::shared_ptr<SecretStore> store, const QString& name) {
  QFuture<void> removed = store->remove(name);
  return continueOn(removed, [store, name](const QFuture<void>& ended) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return QtFuture::makeReadyFuture();
    try {
      std::rethrow_exception(failure);
    } catch (const SecretStoreError&) {
      // A platform refusal: gone is as good as deleted.
    } catch (...) {
      return QtFuture::makeExceptionalFuture<void>(failure);
    }
    return continueOn(store->read(name), [failure](const QFuture<std::optional<QString>>& readBack) -> QFuture<void> {
      if (!failureOf(readBack) && holdsValue(readBack) && !readBack.result().has_value()) {
        return QtFuture::makeReadyFuture();
      }
      return QtFuture::makeExceptionalFuture<void>(failure);
    });
  });
}

}  // namespace pv
