#include "keychain/secret_store_provider.h"

#include "app/state/state_container.h"
#include "keychain/libsecret_store.h"

namespace pv {

const ComputedProvider<std::shared_ptr<SecretStore>> secretStoreProvider(
    QStringLiteral("secretStoreProvider"), [](Ref&) -> std::shared_ptr<SecretStore> {
      return std::make_shared<LibsecretStore>(QString::fromLatin1(kSecretService));
    });

}  // namespace pv
