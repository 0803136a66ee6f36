#include "keychain/memory_secret_store.h"

namespace pv {

QFuture<std::optional<QString>> MemorySecretStore::read(const QString& name) {
  const std::lock_guard lock(mutex_);
  const auto found = items_.find(name);
  return QtFuture::makeReadyFuture(found == items_.end() ? std::optional<QString>() : found->second);
}

QFuture<void> MemorySecretStore::write(const QString& name, const QString& secret) {
  const std::lock_guard lock(mutex_);
  items_[name] = secret;
  return QtFuture::makeReadyFuture();
}

QFuture<void> MemorySecretStore::remove(const QString& name) {
  const std::lock_guard lock(mutex_);
  items_.erase(name);
  return QtFuture::makeReadyFuture();
}

QFuture<QStringList> MemorySecretStore::names(const QString& prefix) {
  const std::lock_guard lock(mutex_);
  QStringList out;
  for (const auto& [name, secret] : items_) {
    if (name.startsWith(prefix)) out.push_back(name);
  }
  return QtFuture::makeReadyFuture(out);
}

}  // namespace pv
