// The lease through which the aggregator's inbox borrows the account key
// pair held on this device: one lease per operation (a key read, a listing,
// a drain), released by its opener exactly once when that operation ends.
// Its context holds a copy of the secret key in guarded memory from the
// opening to the release; only the public key and the version ever leave
// it (PlaidLinkKey). Futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "import/feeds/aggregator/plaid_envelope.h"

namespace pv {

template <class T>
class FutureProvider;

class AccountKeyStore;

// What the back end is told to seal to: a copy of the account public key
// (32 bytes) and its version.
struct PlaidLinkKey {
  QByteArray publicKey;
  std::int64_t accountKeyVersion = 0;
  friend bool operator==(const PlaidLinkKey&, const PlaidLinkKey&) = default;
};

// `release` wipes and frees the context's secret key; it does nothing
// without an open key, and nothing more after its first call.
struct PlaidOpenLease {
  PlaidInboxOpenContext context;
  std::function<void()> release;
};

using PlaidSodiumSource = std::function<QFuture<std::shared_ptr<const Sodium>>()>;

// Awaits the library, then reads the user's account key (none when the
// store has none). A keychain failure fails the opening: nothing to release.
[[nodiscard]] QFuture<PlaidOpenLease> plaidOpenLease(std::shared_ptr<const AccountKeyStore> store,
                                                     PlaidSodiumSource sodium, const QString& userId);

// A user id to a newly opened lease.
using PlaidOpenLeaseResolver = std::function<QFuture<PlaidOpenLease>(const QString& userId)>;

// Each call reads accountKeyStoreProvider and awaits sodiumProvider.
extern const ComputedProvider<PlaidOpenLeaseResolver> plaidOpenLeaseResolverProvider;

// The held key's public half and version, none without a held key. Always
// releases its lease.
[[nodiscard]] QFuture<std::optional<PlaidLinkKey>> readHeldPlaidLinkKey(const PlaidOpenLeaseResolver& resolver,
                                                                        const QString& userId);

// Whether this device holds the signed-in user's account key: false signed
// out, recomputed when the user changes, an error when the lease cannot be
// opened. Made when first watched, dropped when no longer watched.
extern const FutureProvider<bool> plaidLocalKeyPresentProvider;

}  // namespace pv
