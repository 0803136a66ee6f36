// The platform keychain as one interface: secrets (keys, passwords, tokens)
// kept as named items under one service of this application, outside every
// document. Implementations: LibsecretStore (the Secret Service over D-Bus)
// and MemorySecretStore (tests). A store never falls back to a file. Every
// future finishes on a thread of the store's own (not the caller's): go on
// from it only through core/future_watch.h.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/error.h"

namespace pv {

// The keychain could not be reached, was locked or refused the operation.
// Its text names the operation and the item, never the secret.
class SecretStoreError : public Error {
 public:
  using Error::Error;
};

class SecretStore {
 public:
  virtual ~SecretStore();
  SecretStore() = default;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  // The item's secret, or none when there is no such item; fails with
  // SecretStoreError when the keychain cannot be read.
  [[nodiscard]] virtual QFuture<std::optional<QString>> read(const QString& name) = 0;
  // Creates or replaces the item; fails with SecretStoreError.
  [[nodiscard]] virtual QFuture<void> write(const QString& name, const QString& secret) = 0;
  // Deletes the item; nothing happens when there is none. Fails with
  // SecretStoreError.
  [[nodiscard]] virtual QFuture<void> remove(const QString& name) = 0;
  // The names of the service's items that start with `prefix` (all for an
  // empty one), sorted; fails with SecretStoreError.
  [[nodiscard]] virtual QFuture<QStringList> names(const QString& prefix = {}) = 0;
};

}  // namespace pv
