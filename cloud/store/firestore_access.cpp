#include "cloud/store/firestore_access.h"

#include "app/state/session_state.h"
#include "app/state/state_container.h"

namespace pv {

const ComputedProvider<FirestoreAccess> firestoreAccessProvider(QStringLiteral("firestoreAccessProvider"), [](Ref&) {
  return FirestoreAccess{QUrl(QString::fromLatin1(kDocumentStoreOrigin)), QString(), false};
});

FirestoreRestClient firestoreRestClientFor(const FirestoreAccess& access, IdTokenGetter token,
                                           std::shared_ptr<Clock> clock) {
  return FirestoreRestClient(access, std::move(token), std::move(clock));
}

IdTokenGetter restIdTokenProviderFor(StateContainer& reader) {
  StateContainer* container = &reader;
  std::weak_ptr<const void> alive = reader.lifetime();
  return [container, alive]() -> QFuture<std::optional<QString>> {
    if (alive.expired()) return QtFuture::makeReadyFuture(std::optional<QString>());
    const std::shared_ptr<AuthService> auth = container->read(authServiceProvider);
    if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
    return auth->freshIdToken();
  };
}

}  // namespace pv
