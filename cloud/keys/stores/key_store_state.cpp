#include "cloud/keys/stores/key_store_state.h"

#include "app/platform/host_channels.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/sync_identity_refresh.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "core/crypto/sodium_library.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "keychain/secret_store_provider.h"

namespace pv {

namespace {

template <class T>
using Made = std::optional<QFuture<T>>;

// The provisioner's answer for the signed-in user, once libsodium has
// loaded; the signed-out answer otherwise (none: the value stays loading
// while libsodium loads).
template <class T, class Ask, class SignedOut>
Made<T> provisioned(Ref& ref, const QString& documentUid, Ask ask, SignedOut signedOut) {
  const std::optional<QString> user = ref.watch(currentUserUidProvider);
  if (!user) return signedOut();
  const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
  if (const AsyncError* failed = sodium.errorOrNull()) return QtFuture::makeExceptionalFuture<T>(failed->error);
  const std::shared_ptr<const Sodium>* library = sodium.dataOrNull();
  if (library == nullptr) return std::nullopt;
  const std::shared_ptr<const KeychainKeyValueStore> store = ref.watch(keychainKeyValueStoreProvider);
  return ask(SyncDekProvisioner(*user, documentUid, *library, store));
}

template <class T>
auto failsSignedOut(const char* name) {
  return [name]() -> Made<T> {
    return QtFuture::makeExceptionalFuture<T>(
        std::make_exception_ptr(StateError(std::string(name) + " read while signed out")));
  };
}

QString keyOf(const QString& documentUid) { return documentUid; }

}  // namespace

const SettableProvider<int> syncKeyRefreshProvider(QStringLiteral("syncKeyRefreshProvider"), 0);

const ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>> keychainKeyValueStoreProvider(
    QStringLiteral("keychainKeyValueStoreProvider"), [](Ref& ref) {
      return std::make_shared<const KeychainKeyValueStore>(ref.watch(secretStoreProvider),
                                                           ref.watch(hostChannelsProvider));
    });

const ComputedProvider<std::shared_ptr<const AccountKeyStore>> accountKeyStoreProvider(
    QStringLiteral("accountKeyStoreProvider"),
    [](Ref& ref) { return std::make_shared<const AccountKeyStore>(ref.watch(keychainKeyValueStoreProvider)); });

const ComputedProvider<std::shared_ptr<const AnchorKeyStore>> anchorKeyStoreProvider(
    QStringLiteral("anchorKeyStoreProvider"),
    [](Ref& ref) { return std::make_shared<const AnchorKeyStore>(ref.watch(keychainKeyValueStoreProvider)); });

const ComputedProvider<std::shared_ptr<const DocumentBinding>> documentBindingProvider(
    QStringLiteral("documentBindingProvider"),
    [](Ref& ref) { return std::make_shared<const DocumentBinding>(ref.watch(keychainKeyValueStoreProvider)); });

const ComputedProvider<std::shared_ptr<const DocumentLocationStore>> documentLocationStoreProvider(
    QStringLiteral("documentLocationStoreProvider"),
    [](Ref& ref) { return std::make_shared<const DocumentLocationStore>(ref.watch(keychainKeyValueStoreProvider)); });

const FutureProvider<bool> accountWasReAnchoredProvider(
    QStringLiteral("accountWasReAnchoredProvider"), [](Ref& ref) -> Made<bool> {
      (void)ref.watch(syncIdentityRefreshProvider);
      const std::optional<QString> user = ref.watch(currentUserUidProvider);
      if (!user) return QtFuture::makeReadyFuture(false);
      return AccountKeyStore(ref.watch(keychainKeyValueStoreProvider)).wasReAnchored(*user);
    });

const Family<QString, FutureProvider<SharedDek>> syncDekProvider(
    QStringLiteral("syncDekProvider"), &keyOf, [](const QString& documentUid) {
      return FutureProvider<SharedDek>(QStringLiteral("syncDekProvider"), [documentUid](Ref& ref) {
        (void)ref.watch(syncKeyRefreshProvider);
        return provisioned<SharedDek>(
            ref, documentUid, [](const SyncDekProvisioner& dek) { return dek.ensureDek(); },
            failsSignedOut<SharedDek>("syncDekProvider"));
      });
    });

const Family<QString, FutureProvider<std::int64_t>> syncDekVersionProvider(
    QStringLiteral("syncDekVersionProvider"), &keyOf, [](const QString& documentUid) {
      return FutureProvider<std::int64_t>(QStringLiteral("syncDekVersionProvider"), [documentUid](Ref& ref) {
        (void)ref.watch(syncKeyRefreshProvider);
        return provisioned<std::int64_t>(
            ref, documentUid, [](const SyncDekProvisioner& dek) { return dek.currentDekVersion(); },
            failsSignedOut<std::int64_t>("syncDekVersionProvider"));
      });
    });

const Family<QString, FutureProvider<std::set<std::int64_t>>> heldDekVersionsProvider(
    QStringLiteral("heldDekVersionsProvider"), &keyOf, [](const QString& documentUid) {
      using Held = std::set<std::int64_t>;
      return FutureProvider<Held>(QStringLiteral("heldDekVersionsProvider"), [documentUid](Ref& ref) {
        (void)ref.watch(syncKeyRefreshProvider);
        return provisioned<Held>(
            ref, documentUid, [](const SyncDekProvisioner& dek) { return dek.heldDekVersions(); },
            failsSignedOut<Held>("heldDekVersionsProvider"));
      });
    });

const Family<std::pair<std::int64_t, QString>, FutureProvider<SharedDek>> dekForVersionProvider(
    QStringLiteral("dekForVersionProvider"),
    [](const std::pair<std::int64_t, QString>& key) { return QString::number(key.first) + QLatin1Char('/') + key.second; },
    [](const std::pair<std::int64_t, QString>& key) {
      return FutureProvider<SharedDek>(QStringLiteral("dekForVersionProvider"), [key](Ref& ref) {
        (void)ref.watch(syncKeyRefreshProvider);
        return provisioned<SharedDek>(
            ref, key.second, [version = key.first](const SyncDekProvisioner& dek) { return dek.dekForVersion(version); },
            failsSignedOut<SharedDek>("dekForVersionProvider"));
      });
    });

const Family<QString, FutureProvider<bool>> documentSyncRefusedProvider(
    QStringLiteral("documentSyncRefusedProvider"), &keyOf, [](const QString& documentUid) {
      return FutureProvider<bool>(QStringLiteral("documentSyncRefusedProvider"), [documentUid](Ref& ref) {
        (void)ref.watch(syncIdentityRefreshProvider);
        return provisioned<bool>(
            ref, documentUid, [](const SyncDekProvisioner& dek) { return dek.isRefused(); },
            [] { return Made<bool>(QtFuture::makeReadyFuture(false)); });
      });
    });

}  // namespace pv
