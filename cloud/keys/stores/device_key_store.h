// This device's id and its box (X25519) and signing (Ed25519) key pairs,
// per signed-in user, as keychain entries "<prefix>.<user uid>". Caches
// nothing: every call reads the store. A pair is two entries written one
// after the other, so a pair whose public key is not the one its secret key
// gives (a write cut short between them) reads as absent, and first uses for
// one user run one at a time, so both entries come from one generated pair.
// Futures finish on the application's thread. A pair is handed out shared:
// its secret key is wiped when the last holder lets it go.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "core/crypto/sodium_library.h"

namespace pv {

class SecureKeyValueStore;

// Null for an absent pair.
using SharedKeyPair = std::shared_ptr<const KeyPair>;

inline constexpr const char* kDeviceIdEntry = "pv_sync.device_id";
inline constexpr const char* kDevicePublicKeyEntry = "pv_sync.device_public_key";
inline constexpr const char* kDeviceSecretKeyEntry = "pv_sync.device_secret_key";
inline constexpr const char* kDeviceSignPublicKeyEntry = "pv_sync.device_sign_public_key";
inline constexpr const char* kDeviceSignSecretKeyEntry = "pv_sync.device_sign_secret_key";

// Both entries of a pair decoded; fails with Error for a value that is not
// standard Base64. None when either is absent, or when the public key is not
// the secret key's (box: derived; signing: libsodium's 64-byte form).
[[nodiscard]] std::optional<KeyPair> decodeDeviceBoxKeyPair(const Sodium& sodium, const QString& publicText,
                                                            const QString& secretText);
[[nodiscard]] std::optional<KeyPair> decodeDeviceSignKeyPair(const Sodium& sodium, const QString& publicText,
                                                             const QString& secretText);

class DeviceKeyStore {
 public:
  explicit DeviceKeyStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] QFuture<QString> ensureDeviceId(const QString& userUid) const;

  [[nodiscard]] QFuture<SharedKeyPair> read(std::shared_ptr<const Sodium> sodium,
                                                     const QString& userUid) const;
  [[nodiscard]] QFuture<void> write(const KeyPair& pair, const QString& userUid) const;
  [[nodiscard]] QFuture<SharedKeyPair> ensureKeyPair(std::shared_ptr<const Sodium> sodium, const QString& userUid) const;

  [[nodiscard]] QFuture<SharedKeyPair> readSignKeyPair(std::shared_ptr<const Sodium> sodium,
                                                                const QString& userUid) const;
  [[nodiscard]] QFuture<void> writeSignKeyPair(const KeyPair& pair, const QString& userUid) const;
  [[nodiscard]] QFuture<SharedKeyPair> ensureSignKeyPair(std::shared_ptr<const Sodium> sodium,
                                                   const QString& userUid) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
