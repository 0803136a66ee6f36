#include "import/feeds/aggregator/plaid_open_lease.h"

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"

namespace pv {
namespace {

QObject* application() { return QCoreApplication::instance(); }

PlaidOpenLease leaseOf(const QString& userId, std::shared_ptr<const Sodium> sodium,
                       const SharedAccountKeyRecord& record) {
  PlaidOpenLease lease;
  lease.context.userId = userId;
  lease.context.sodium = std::move(sodium);
  if (!record) {
    lease.release = [] {};
    return lease;
  }
  auto key = std::make_shared<PlaidOpenKey>();
  key->pair.publicKey = record->publicKey;
  key->pair.secretKey = SecretBytes::copyOf(record->secretKey.view());
  key->keyVersion = record->accountKeyVersion;
  lease.context.openKey = key;
  // Frees the guarded copy (wiped as it goes); later calls find it empty.
  lease.release = [weak = std::weak_ptr<PlaidOpenKey>(key)] {
    if (const std::shared_ptr<PlaidOpenKey> held = weak.lock()) held->pair.secretKey = SecretBytes();
  };
  return lease;
}

}  // namespace

QFuture<PlaidOpenLease> plaidOpenLease(std::shared_ptr<const AccountKeyStore> store, PlaidSodiumSource sodium,
                                       const QString& userId) {
  QFuture<std::shared_ptr<const Sodium>> library;
  try {
    library = sodium();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<PlaidOpenLease>(std::current_exception());
  }
  return thenOn(application(), library,
                [store = std::move(store), userId](const std::shared_ptr<const Sodium>& handle) {
                  return thenOn(application(), store->read(userId), [userId, handle](const SharedAccountKeyRecord& record) {
                    return leaseOf(userId, handle, record);
                  });
                });
}

const ComputedProvider<PlaidOpenLeaseResolver> plaidOpenLeaseResolverProvider(
    QStringLiteral("plaidOpenLeaseResolverProvider"), [](Ref& ref) -> PlaidOpenLeaseResolver {
      StateContainer* container = &ref.container();
      return [container](const QString& userId) {
        return plaidOpenLease(container->read(accountKeyStoreProvider), [container] { return loadedSodium(*container); },
                              userId);
      };
    });

QFuture<std::optional<PlaidLinkKey>> readHeldPlaidLinkKey(const PlaidOpenLeaseResolver& resolver,
                                                          const QString& userId) {
  QFuture<PlaidOpenLease> opening;
  try {
    opening = resolver(userId);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<std::optional<PlaidLinkKey>>(std::current_exception());
  }
  return thenOn(application(), opening, [](const PlaidOpenLease& lease) -> std::optional<PlaidLinkKey> {
    struct Releasing {
      const PlaidOpenLease& lease;
      ~Releasing() { lease.release(); }
    } releasing{lease};
    const PlaidOpenKey* key = lease.context.openKey.get();
    if (key == nullptr) return std::nullopt;
    return PlaidLinkKey{QByteArray(key->pair.publicKey.constData(), key->pair.publicKey.size()), key->keyVersion};
  });
}

const FutureProvider<bool> plaidLocalKeyPresentProvider(
    QStringLiteral("plaidLocalKeyPresentProvider"),
    [](Ref& ref) -> std::optional<QFuture<bool>> {
      const std::optional<QString> uid = ref.watch(currentUserUidProvider);
      if (!uid || uid->isEmpty()) return QtFuture::makeReadyFuture(false);
      const PlaidOpenLeaseResolver resolver = ref.watch(plaidOpenLeaseResolverProvider);
      return thenOn(application(), readHeldPlaidLinkKey(resolver, *uid),
                    [](const std::optional<PlaidLinkKey>& key) { return key.has_value(); });
    },
    Lifetime::whileWatched);

}  // namespace pv
