#include "documents/encryption/encryption_state.h"

#include <QCoreApplication>
#include <QPromise>

#include "documents/crypto/sodium_library.h"
#include "documents/documents_state.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "ui/foundation/state/future_value.h"

namespace pv {

const FutureProvider<std::shared_ptr<const Sodium>> sodiumProvider(
    QStringLiteral("sodiumProvider"), [](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
      return runInBackground([] { return loadSodium(); });
    });

const ComputedProvider<std::shared_ptr<const DocumentEncryptionService>> documentEncryptionServiceProvider(
    QStringLiteral("documentEncryptionServiceProvider"),
    [](Ref&) { return std::make_shared<const DocumentEncryptionService>(); });

const FutureProvider<bool> currentDocumentIsEncryptedProvider(
    QStringLiteral("currentDocumentIsEncryptedProvider"), [](Ref& ref) -> std::optional<QFuture<bool>> {
      const QString path = openDocumentFilePath(ref);
      return runInBackground([path] { return DocumentEncryptionService::hasPvKeys(path); });
    });

QFuture<std::shared_ptr<const Sodium>> loadedSodium(StateContainer& container) {
  using Loaded = AsyncValue<std::shared_ptr<const Sodium>>;
  const Loaded now = container.read(sodiumProvider);
  if (const auto* sodium = now.dataOrNull()) return QtFuture::makeReadyFuture(*sodium);
  if (const AsyncError* error = now.errorOrNull()) {
    return QtFuture::makeExceptionalFuture<std::shared_ptr<const Sodium>>(error->error);
  }
  struct Pending {
    QPromise<std::shared_ptr<const Sodium>> promise;
    StateSubscription subscription;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<std::shared_ptr<const Sodium>> result = pending->promise.future();
  pending->subscription = container.listen(sodiumProvider, [pending](const Loaded*, const Loaded& next) {
    if (pending->settled || next.isLoading()) return;
    pending->settled = true;
    if (const auto* sodium = next.dataOrNull()) {
      pending->promise.addResult(*sodium);
    } else if (const AsyncError* failure = next.errorOrNull()) {
      pending->promise.setException(failure->error);
    }
    pending->promise.finish();
    // The subscription holds this handler: it goes from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pending] { pending->subscription = StateSubscription(); },
        Qt::QueuedConnection);
  });
  return result;
}

}  // namespace pv
