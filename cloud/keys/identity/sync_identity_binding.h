// The launch check that the keychain's sync identity was made on this very
// machine: a digest of the machine's id under a random salt kept in the
// application-support folder ("device_salt"), remembered in the keychain
// beside the identity. A different stored digest wipes the identity; any
// doubt (no machine id, a bad salt file, an error) skips the check and
// wipes nothing. The machine id is systemd's (/etc/machine-id, else D-Bus's
// copy): a home folder restored onto a new installation is caught, a cloned
// whole disk is not.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pv {

class HostChannels;
class KeychainKeyValueStore;
class SecretStore;
class SecureRandom;
struct SyncIdentityBindingResult;

inline constexpr const char* kMachineIdentityBindingEntry = "pv_sync.machine_identity_binding";
inline constexpr const char* kDeviceSaltFile = "device_salt";

class PlatformDeviceIdentifierReader {
 public:
  virtual ~PlatformDeviceIdentifierReader();
  // The machine's id, or none; never fails.
  [[nodiscard]] virtual QFuture<std::optional<QString>> read() const = 0;
};

// The first readable of the files (by default /etc/machine-id, then
// /var/lib/dbus/machine-id) that holds an id.
class MachineIdReader final : public PlatformDeviceIdentifierReader {
 public:
  explicit MachineIdReader(QStringList paths = defaultPaths());
  [[nodiscard]] static QStringList defaultPaths();
  [[nodiscard]] QFuture<std::optional<QString>> read() const override;

 private:
  QStringList paths_;
};

// A machine-id file's text, trimmed; none when empty.
[[nodiscard]] std::optional<QString> machineIdFromText(const QByteArray& text);

// The salt file's text: none for absent or blank (mint one), or the 32
// bytes, or malformed (anything else).
struct SaltText {
  enum class Kind { blank, salt, malformed };
  Kind kind = Kind::blank;
  QByteArray salt;
};
[[nodiscard]] SaltText parseSaltText(const QByteArray& text);

// The folder's salt, minted and written (atomically) when the file is
// missing or blank; none for a malformed file or any error.
[[nodiscard]] std::optional<QByteArray> loadOrCreateDeviceSalt(const QString& folder, const SecureRandom& random);

// HMAC-SHA-256 under the salt over "pennyvane/sync-identity-binding/v1|" and
// the id trimmed and lower-cased, as URL-safe Base64 with padding; none for
// a blank id.
[[nodiscard]] std::optional<QString> syncIdentityBindingDigest(const QByteArray& salt, const QString& platformId);

[[nodiscard]] QFuture<std::optional<QString>> computeSyncIdentityBindingDigest(
    const QString& folder, std::shared_ptr<const PlatformDeviceIdentifierReader> reader,
    std::shared_ptr<const SecureRandom> random);

// The release build's bundle identifier; empty unless the build sets it.
[[nodiscard]] QString releaseBundleIdentifier();

struct SyncIdentityBindingSetup {
  std::shared_ptr<const KeychainKeyValueStore> store;
  std::shared_ptr<const PlatformDeviceIdentifierReader> reader;
  std::shared_ptr<const SecureRandom> random;
  QString releaseBundleId;  // empty: not a release build, the check skips
};

// Never fails. Futures finish on the application's thread.
[[nodiscard]] QFuture<SyncIdentityBindingResult> checkSyncIdentityBinding(const QString& folder,
                                                                          const std::optional<QString>& bundleId,
                                                                          const SyncIdentityBindingSetup& setup);

using SyncIdentityBindingCheck =
    std::function<QFuture<SyncIdentityBindingResult>(const QString& folder, const std::optional<QString>& bundleId)>;
// The launch's check over the keychain and the host's channels, with the
// machine id, the platform's random source and this build's identifier.
[[nodiscard]] SyncIdentityBindingCheck launchSyncIdentityBindingCheck(std::shared_ptr<SecretStore> keychain,
                                                                      const HostChannels& channels);

}  // namespace pv
