// The store of the cloud identity over the platform keychain: one item of
// the application's service per key. Reads and writes first finish a sync
// identity wipe that an earlier run left half done (and refuse "pv_sync."
// keys while one is stuck); deletes and listings run no such guard. Holds
// no state of its own: copies share the keychain, the host's channels and
// the wipe state. Futures finish on the application's thread.
#pragma once

#include <memory>

#include "app/platform/host_channels.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/error.h"

namespace pv {

class SecretStore;
class SyncIdentityWipeState;

// A failure the host reported on a method channel: its code, message and
// details as the host gave them.
class HostChannelError : public Error {
 public:
  HostChannelError(QString code, std::optional<QString> message, QString details);
  [[nodiscard]] const QString& code() const noexcept { return code_; }
  [[nodiscard]] const std::optional<QString>& message() const noexcept { return message_; }
  [[nodiscard]] const QString& details() const noexcept { return details_; }

 private:
  QString code_;
  std::optional<QString> message_;
  QString details_;
};

// The names of the keychain items of `service` that begin with `prefix`, in
// the host's order, through its "pennyvane/keychain_keys" channel. A null
// answer is an empty list; an error answer fails as HostChannelError; a
// host without the channel fails as Error.
[[nodiscard]] QFuture<QStringList> listKeychainKeys(const HostChannels& channels, const QString& service,
                                                    const QString& prefix);

class KeychainKeyValueStore final : public PrefixEnumerableSecureKeyValueStore {
 public:
  // The wipe state defaults to the process's one.
  KeychainKeyValueStore(std::shared_ptr<SecretStore> keychain, HostChannels channels,
                        std::shared_ptr<SyncIdentityWipeState> wipeState = {});

  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& key) const override;
  [[nodiscard]] QFuture<void> write(const QString& key, const QString& value) const override;
  [[nodiscard]] QFuture<void> remove(const QString& key) const override;
  [[nodiscard]] QFuture<QStringList> keysWithPrefix(const QString& prefix) const override;

  [[nodiscard]] const std::shared_ptr<SecretStore>& keychain() const noexcept { return keychain_; }
  [[nodiscard]] const HostChannels& channels() const noexcept { return channels_; }
  [[nodiscard]] const std::shared_ptr<SyncIdentityWipeState>& wipeState() const noexcept { return wipeState_; }

 private:
  std::shared_ptr<SecretStore> keychain_;
  HostChannels channels_;
  std::shared_ptr<SyncIdentityWipeState> wipeState_;
};

}  // namespace pv
