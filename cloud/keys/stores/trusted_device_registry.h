// The devices whose signing keys this device has verified itself, per
// signed-in user, as four keychain items of JSON objects: the trusted
// signing key of each device id, its box key and the origin of its trust
// (each recorded with the signing key it was recorded for), and the
// tombstones of revoked signing keys, which are never trusted again under
// any device id. The trusted-key and tombstone maps must decode; a box-key
// or origin map that does not decode reads as empty and is replaced by the
// next write. Every change is a read-modify-write in the user's queue.
// Futures finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <optional>

#include "cloud/keys/manifest/document_manifest.h"

namespace pv {

class SecureKeyValueStore;
class Sodium;

inline constexpr const char* kTrustedDevicesItem = "pv_sync.trusted_devices";
inline constexpr const char* kTrustedBoxKeysItem = "pv_sync.trusted_devices.box_keys";
inline constexpr const char* kTrustedOriginsItem = "pv_sync.trusted_devices.origins";
inline constexpr const char* kTrustedTombstonesItem = "pv_sync.trusted_devices.tombstones";

enum class TrustOrigin { self, approverOfMe, approvedByMe, peerVerified };
enum class TrustResult { trusted, refusedTombstoned };
enum class BoxKeyCheck { matches, notRecorded, mismatch };

// Recording an origin again for one key keeps the stronger; a tie the old.
[[nodiscard]] int trustOriginStrength(TrustOrigin origin) noexcept;
[[nodiscard]] QString trustOriginName(TrustOrigin origin);
[[nodiscard]] std::optional<TrustOrigin> trustOriginNamed(const QString& name);

struct TrustedBoxKey {
  QByteArray box;
  QByteArray sign;  // the signing key it was recorded with
};
struct RecordedOrigin {
  TrustOrigin origin = TrustOrigin::peerVerified;
  QByteArray sign;  // the signing key it was recorded for
};

// The stored maps' readers, for the registry and the fuzz program. The
// strict ones throw Error (JsonFormatError for bad JSON) for a text that is
// not an object of the expected shape; the tolerant ones give an empty map.
// The tombstones keep their stored order.
[[nodiscard]] std::map<QString, QByteArray> decodeTrustedKeys(const QString& text);
[[nodiscard]] QList<RevokedDevice> decodeTombstones(const QString& text);
[[nodiscard]] std::map<QString, TrustedBoxKey> decodeTrustedBoxKeys(const QString& text);
[[nodiscard]] std::map<QString, RecordedOrigin> decodeTrustOrigins(const QString& text);

class TrustedDeviceRegistry {
 public:
  // Without a library no key is ever found tombstoned.
  explicit TrustedDeviceRegistry(std::shared_ptr<const SecureKeyValueStore> store,
                                 std::shared_ptr<const Sodium> sodium = {});

  [[nodiscard]] QFuture<TrustResult> trust(const QString& userUid, const QString& deviceId,
                                           const QByteArray& signPublicKey, TrustOrigin origin,
                                           const std::optional<QByteArray>& boxPublicKey = std::nullopt) const;
  [[nodiscard]] QFuture<void> revoke(const QString& userUid, const QString& deviceId) const;
  [[nodiscard]] QFuture<std::map<QString, QByteArray>> _readAll(const QString& userUid) const;
  [[nodiscard]] QFuture<std::map<QString, QByteArray>> approversOfMe(const QString& userUid) const;
  // Trusted with exactly this signing key.
  [[nodiscard]] QFuture<bool> isTrusted(const QString& userUid, const QString& deviceId,
                                        const QByteArray& signPublicKey) const;
  // The box key recorded with the device's trusted signing key; none when
  // the device is not trusted or its box key was recorded with another key.
  [[nodiscard]] QFuture<std::optional<QByteArray>> boxKeyOf(const QString& userUid, const QString& deviceId) const;
  [[nodiscard]] QFuture<BoxKeyCheck> checkBoxKey(const QString& userUid, const QString& deviceId,
                                                 const QByteArray& boxPublicKey) const;
  [[nodiscard]] QFuture<bool> isTombstoned(const QString& userUid, const QByteArray& signPublicKey) const;
  [[nodiscard]] QFuture<bool> isTombstonedFingerprint(const QString& userUid, const QString& fingerprint) const;
  [[nodiscard]] QFuture<void> tombstone(const QString& userUid, const RevokedDevice& revoked) const;
  [[nodiscard]] QFuture<QList<RevokedDevice>> allTombstones(const QString& userUid) const;
  // Revokes each listed device still trusted with the listed key and
  // tombstones every entry but this device's own; whether this device is
  // listed.
  [[nodiscard]] QFuture<bool> pruneRevoked(std::shared_ptr<const Sodium> sodium, const QString& userUid,
                                           const QString& thisDeviceId, const QList<RevokedDevice>& revoked) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
  std::shared_ptr<const Sodium> sodium_;
};

}  // namespace pv
