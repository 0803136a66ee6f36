#include "documents/encryption/encryption_state.h"

#include "core/crypto/sodium_library.h"
#include "documents/documents_state.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/settled_value.h"
#include "app/state/future_value.h"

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
  return settledValueOf(container, sodiumProvider);
}

}  // namespace pv
