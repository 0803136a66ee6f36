// A keychain for tests that fails on demand, as a locked keyring or a bus
// without a Secret Service does: the chosen operations fail with
// SecretStoreError, the others reach an in-memory store. Header-only.
#pragma once

#include <atomic>
#include <mutex>

#include "keychain/memory_secret_store.h"

namespace pv::testing {

class FailingSecretStore : public MemorySecretStore {
 public:
  std::atomic<bool> failReads{false};
  std::atomic<bool> failWrites{false};  // writes and deletes

  // Writes and deletes of the names that begin with `prefix` fail too; an
  // empty prefix fails none.
  void failWritesOf(const QString& prefix) {
    const std::lock_guard<std::mutex> lock(prefixMutex_);
    failingPrefix_ = prefix;
  }

  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& name) override {
    if (failReads) return failed<std::optional<QString>>("read", name);
    return MemorySecretStore::read(name);
  }
  [[nodiscard]] QFuture<void> write(const QString& name, const QString& secret) override {
    if (failWrites || failsByName(name)) return failed<void>("store", name);
    return MemorySecretStore::write(name, secret);
  }
  [[nodiscard]] QFuture<void> remove(const QString& name) override {
    if (failWrites || failsByName(name)) return failed<void>("delete", name);
    return MemorySecretStore::remove(name);
  }

 private:
  [[nodiscard]] bool failsByName(const QString& name) {
    const std::lock_guard<std::mutex> lock(prefixMutex_);
    return !failingPrefix_.isEmpty() && name.startsWith(failingPrefix_);
  }

  std::mutex prefixMutex_;
  QString failingPrefix_;

  template <class T>
  static QFuture<T> failed(const char* what, const QString& name) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(SecretStoreError(
        std::string("keychain: could not ") + what + " \"" + name.toStdString() + "\": the collection is locked")));
  }
};

}  // namespace pv::testing
