// The platform keychain through libsecret: the Secret Service of the user's
// session bus (GNOME Keyring and its kin). Each item is a password of this
// application's schema with the attributes "service" (the store's) and
// "name" (the item's); the default collection holds new ones. The calls
// block, so they run one after another on a thread of the store's own, in
// the order they were asked; the futures finish there. No session bus, no
// Secret Service or a locked collection fail the operation; nothing falls
// back to a file.
#pragma once

#include <QString>

#include <memory>

#include "keychain/secret_store.h"

class QThreadPool;

namespace pv {

class LibsecretStore final : public SecretStore {
 public:
  explicit LibsecretStore(QString service);
  // Waits for the operations already asked.
  ~LibsecretStore() override;

  [[nodiscard]] const QString& service() const noexcept { return service_; }

  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& name) override;
  [[nodiscard]] QFuture<void> write(const QString& name, const QString& secret) override;
  [[nodiscard]] QFuture<void> remove(const QString& name) override;
  [[nodiscard]] QFuture<QStringList> names(const QString& prefix = {}) override;

 private:
  QString service_;
  std::unique_ptr<QThreadPool> pool_;
};

}  // namespace pv
