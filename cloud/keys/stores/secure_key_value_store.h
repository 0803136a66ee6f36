// Text values under text keys, kept outside every document. `remove` is the
// delete (a missing entry counts as deleted).
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace pv {

class SecureKeyValueStore {
 public:
  virtual ~SecureKeyValueStore();
  SecureKeyValueStore() = default;
  SecureKeyValueStore(const SecureKeyValueStore&) = default;
  SecureKeyValueStore& operator=(const SecureKeyValueStore&) = default;

  [[nodiscard]] virtual QFuture<std::optional<QString>> read(const QString& key) const = 0;
  [[nodiscard]] virtual QFuture<void> write(const QString& key, const QString& value) const = 0;
  [[nodiscard]] virtual QFuture<void> remove(const QString& key) const = 0;
};

class PrefixEnumerableSecureKeyValueStore : public SecureKeyValueStore {
 public:
  // The keys that begin with `prefix`, in the keychain's order.
  [[nodiscard]] virtual QFuture<QStringList> keysWithPrefix(const QString& prefix) const = 0;
};

}  // namespace pv
