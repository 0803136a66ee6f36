// The keychain of the application's state graph: the platform's (libsecret)
// under the service kSecretService, shared by every service that keeps a
// secret. Tests override it with a MemorySecretStore.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class SecretStore;

inline constexpr const char* kSecretService = "Pennyvane Loftdesk";

extern const ComputedProvider<std::shared_ptr<SecretStore>> secretStoreProvider;

}  // namespace pv
