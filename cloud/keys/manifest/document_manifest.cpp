#include "cloud/keys/manifest/document_manifest.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cloud/keys/codec/byte_writer.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv {
namespace {

void writeRevokedDevices(ByteWriter& message, const QList<RevokedDevice>& devices) {
  message.decimal(devices.size());
  for (const RevokedDevice& device : devices) {
    message.text(device.deviceId).text(device.signKeyFingerprint).decimal(device.revokedAtManifestVersion);
  }
}

bool strictlyIncreasing(const QList<ManifestEntry>& entries) {
  return std::adjacent_find(entries.cbegin(), entries.cend(), [](const ManifestEntry& a, const ManifestEntry& b) {
           return !(a.documentUid < b.documentUid);
         }) == entries.cend();
}

}  // namespace

size_t qHash(const RevokedDevice& device, size_t seed) noexcept {
  return qHashMulti(seed, device.deviceId, device.signKeyFingerprint, device.revokedAtManifestVersion);
}

QByteArray buildManifestMessage(const QList<ManifestEntry>& entries, std::int64_t manifestVersion,
                                std::int64_t reAnchorEpoch, const QList<RevokedDevice>& revokedDevices,
                                const QString& signerDeviceId, const QString& userUid) {
  ByteWriter message(256);
  message.text(u"pennyvane/document-manifest/v3")
      .text(userUid)
      .decimal(manifestVersion)
      .decimal(reAnchorEpoch)
      .decimal(entries.size());
  for (const ManifestEntry& entry : entries) message.text(entry.documentUid).decimal(entry.dekVersion);
  message.text(signerDeviceId);
  writeRevokedDevices(message, revokedDevices);
  return message.take();
}

DocumentManifest signDocumentManifest(const Sodium& sodium, const QList<ManifestEntry>& entries,
                                      std::int64_t manifestVersion, std::int64_t reAnchorEpoch,
                                      const QList<RevokedDevice>& revokedDevices, const QString& signerDeviceId,
                                      const SecretBytes& signSecretKey, const QString& userUid) {
  if (entries.isEmpty() || entries.size() > kMaxManifestEntries)
    throw ArgumentValueError("entries.length", "must be 1..5 (the D-016 fair-use cap)",
                             std::to_string(entries.size()));
  if (!strictlyIncreasing(entries))
    throw ArgumentError("entries",
                        "must be strictly increasing by documentUid (canonical ordering, not insertion order)");
  if (revokedDevices.size() > kMaxRevokedDevices)
    throw ArgumentValueError("revokedDevices.length", "must be 0..32 (the D-110 cap)",
                             std::to_string(revokedDevices.size()));
  if (reAnchorEpoch < 0 || reAnchorEpoch > kMaxReAnchorEpoch)
    throw ArgumentValueError("reAnchorEpoch", "must be 0..999999999", std::to_string(reAnchorEpoch));
  const QByteArray message =
      buildManifestMessage(entries, manifestVersion, reAnchorEpoch, revokedDevices, signerDeviceId, userUid);
  return {manifestVersion, entries,       signerDeviceId, sodium.signDetached(message, signSecretKey),
          reAnchorEpoch,   revokedDevices};
}

bool verifyDocumentManifest(const Sodium& sodium, const DocumentManifest& manifest, QByteArrayView signerPublicKey,
                            const QString& userUid) {
  if (static_cast<std::size_t>(signerPublicKey.size()) != Sodium::kSignPublicKeyBytes) return false;
  const QByteArray message = buildManifestMessage(manifest.entries, manifest.manifestVersion, manifest.reAnchorEpoch,
                                                  manifest.revokedDevices, manifest.signerDeviceId, userUid);
  return sodium.verifyDetached(manifest.signature, message, signerPublicKey);
}

QString signKeyFingerprintHex(const Sodium& sodium, QByteArrayView signPublicKey) {
  if (static_cast<std::size_t>(signPublicKey.size()) != Sodium::kSignPublicKeyBytes)
    throw ArgumentValueError("signPublicKey.length", "must be exactly 32 bytes", std::to_string(signPublicKey.size()));
  return QString::fromLatin1(sodium.blake2b(32, signPublicKey).toHex());
}

RevokedDevicesUnion unionRevokedDevices(const QList<RevokedDevice>& basis, const QList<RevokedDevice>& added,
                                        const QList<RevokedDevice>& tombstones) {
  QList<RevokedDevice> merged;
  merged.reserve(basis.size() + added.size() + tombstones.size());
  for (const QList<RevokedDevice>* list : {&basis, &tombstones, &added}) {
    for (const RevokedDevice& device : *list) {
      const auto same = std::find_if(merged.begin(), merged.end(), [&](const RevokedDevice& kept) {
        return kept.deviceId == device.deviceId && kept.signKeyFingerprint == device.signKeyFingerprint;
      });
      if (same == merged.end()) {
        merged.append(device);
      } else if (device.revokedAtManifestVersion < same->revokedAtManifestVersion) {
        *same = device;
      }
    }
  }
  std::sort(merged.begin(), merged.end(), [](const RevokedDevice& a, const RevokedDevice& b) {
    if (a.deviceId != b.deviceId) return a.deviceId < b.deviceId;
    return a.signKeyFingerprint < b.signKeyFingerprint;
  });
  if (merged.size() > kMaxRevokedDevices) return RevokedDevicesUnionFull{std::move(merged)};
  return RevokedDevicesUnionOk{std::move(merged)};
}

QByteArray revokedDevicesDigest(const Sodium& sodium, const QList<RevokedDevice>& revokedDevices) {
  ByteWriter message(128);
  message.text(u"pennyvane/revoked-devices-digest/v1");
  writeRevokedDevices(message, revokedDevices);
  return sodium.blake2b(32, message.data());
}

}  // namespace pv
