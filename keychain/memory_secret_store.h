// A keychain held in memory, for tests: the same contract as the platform's,
// with futures that are finished when returned. Safe from any thread.
#pragma once

#include <QString>

#include <map>
#include <mutex>

#include "keychain/secret_store.h"

namespace pv {

class MemorySecretStore : public SecretStore {
 public:
  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& name) override;
  [[nodiscard]] QFuture<void> write(const QString& name, const QString& secret) override;
  [[nodiscard]] QFuture<void> remove(const QString& name) override;
  [[nodiscard]] QFuture<QStringList> names(const QString& prefix = {}) override;

 private:
  std::mutex mutex_;
  std::map<QString, QString> items_;
};

}  // namespace pv
