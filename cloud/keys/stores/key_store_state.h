// The state graph's values of the keychain stores: the one store over the
// keychain, the account, anchor and binding stores every caller reads them
// through, and the sync DEK values per document, each built on a fresh
// provisioner for the signed-in user once libsodium has loaded. Read signed
// out, the DEK values fail with StateError (the refused mark and the
// re-anchor mark are false). Declarations only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class AccountKeyStore;
class AnchorKeyStore;
class DocumentBinding;
class DocumentLocationStore;
class KeychainKeyValueStore;
class SecretBytes;

// Over secretStoreProvider and hostChannelsProvider.
extern const ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>> keychainKeyValueStoreProvider;
extern const ComputedProvider<std::shared_ptr<const AccountKeyStore>> accountKeyStoreProvider;
extern const ComputedProvider<std::shared_ptr<const AnchorKeyStore>> anchorKeyStoreProvider;
extern const ComputedProvider<std::shared_ptr<const DocumentBinding>> documentBindingProvider;
extern const ComputedProvider<std::shared_ptr<const DocumentLocationStore>> documentLocationStoreProvider;
extern const FutureProvider<bool> accountWasReAnchoredProvider;

// Raised to read the four DEK values below again for every document.
extern const SettableProvider<int> syncKeyRefreshProvider;
// Keyed by document uid.
extern const Family<QString, FutureProvider<std::shared_ptr<const SecretBytes>>> syncDekProvider;
extern const Family<QString, FutureProvider<std::int64_t>> syncDekVersionProvider;
extern const Family<QString, FutureProvider<std::set<std::int64_t>>> heldDekVersionsProvider;
// Keyed by (DEK version, document uid); null when no wrap is held.
extern const Family<std::pair<std::int64_t, QString>, FutureProvider<std::shared_ptr<const SecretBytes>>>
    dekForVersionProvider;
extern const Family<QString, FutureProvider<bool>> documentSyncRefusedProvider;

}  // namespace pv
