// The signed document manifest: the account's synchronised documents with
// their key versions and the devices revoked so far, signed with the Ed25519
// key of the device that wrote the version; the revoked devices' union and
// digest; the signing-key fingerprint. Integers inside the signed message are
// decimal fields. Signing refuses broken limits; verifying answers false and
// never throws for bad data. Pure; safe on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <variant>

namespace pv {

class SecretBytes;
class Sodium;

inline constexpr qsizetype kMaxManifestEntries = 5;
inline constexpr qsizetype kMaxRevokedDevices = 32;
inline constexpr std::int64_t kMaxReAnchorEpoch = 999999999;

struct ManifestEntry {
  QString documentUid;
  std::int64_t dekVersion = 0;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct RevokedDevice {
  QString deviceId;
  QString signKeyFingerprint;  // signKeyFingerprintHex of the device's signing key
  std::int64_t revokedAtManifestVersion = 0;
  friend bool operator==(const RevokedDevice&, const RevokedDevice&) = default;
};

[[nodiscard]] size_t qHash(const RevokedDevice& device, size_t seed = 0) noexcept;

struct DocumentManifest {
  std::int64_t manifestVersion = 0;
  QList<ManifestEntry> entries;  // 1 to 5, strictly increasing by documentUid
  QString signerDeviceId;
  QByteArray signature;  // 64 bytes
  std::int64_t reAnchorEpoch = 0;
  QList<RevokedDevice> revokedDevices;  // 0 to 32
  friend bool operator==(const DocumentManifest&, const DocumentManifest&) = default;
};

struct RevokedDevicesUnionOk {
  QList<RevokedDevice> devices;
};
// More than 32 devices: the caller decides what to do with the whole list.
struct RevokedDevicesUnionFull {
  QList<RevokedDevice> devices;
};
using RevokedDevicesUnion = std::variant<RevokedDevicesUnionOk, RevokedDevicesUnionFull>;

// The text field "pennyvane/document-manifest/v3", the user uid, decimal
// fields of the version, the epoch and the entry count, each entry's uid and
// decimal DEK version, the signer id, the revoked device count and each
// revoked device's id, fingerprint and decimal version.
[[nodiscard]] QByteArray buildManifestMessage(const QList<ManifestEntry>& entries, std::int64_t manifestVersion,
                                              std::int64_t reAnchorEpoch, const QList<RevokedDevice>& revokedDevices,
                                              const QString& signerDeviceId, const QString& userUid);

// Throws ArgumentError ("entries.length", "entries", "revokedDevices.length",
// "reAnchorEpoch") for a manifest outside its limits, and ArgumentValueError
// for a signing key that is not 64 bytes.
[[nodiscard]] DocumentManifest signDocumentManifest(const Sodium& sodium, const QList<ManifestEntry>& entries,
                                                    std::int64_t manifestVersion, std::int64_t reAnchorEpoch,
                                                    const QList<RevokedDevice>& revokedDevices,
                                                    const QString& signerDeviceId, const SecretBytes& signSecretKey,
                                                    const QString& userUid);

// False for a signature that does not verify, and for a public key or
// signature of the wrong size. The limits are not checked again.
[[nodiscard]] bool verifyDocumentManifest(const Sodium& sodium, const DocumentManifest& manifest,
                                          QByteArrayView signerPublicKey, const QString& userUid);

// The unkeyed 32-byte BLAKE2b of an Ed25519 public key as 64 lower-case hex
// digits. Throws ArgumentValueError ("signPublicKey.length") unless 32 bytes.
[[nodiscard]] QString signKeyFingerprintHex(const Sodium& sodium, QByteArrayView signPublicKey);

// The basis, the tombstones and the added devices, one per (device id,
// fingerprint) at its smallest version (the first met on a tie), sorted by
// device id and then fingerprint.
[[nodiscard]] RevokedDevicesUnion unionRevokedDevices(const QList<RevokedDevice>& basis,
                                                      const QList<RevokedDevice>& added,
                                                      const QList<RevokedDevice>& tombstones);

// The unkeyed 32-byte BLAKE2b of "pennyvane/revoked-devices-digest/v1", the
// decimal count and each device's id, fingerprint and decimal version.
[[nodiscard]] QByteArray revokedDevicesDigest(const Sodium& sodium, const QList<RevokedDevice>& revokedDevices);

}  // namespace pv
