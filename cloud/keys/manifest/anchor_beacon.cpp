#include "cloud/keys/manifest/anchor_beacon.h"

#include <algorithm>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv {
namespace {

constexpr qsizetype kMaxFloorEntries = 5;

bool floorSeedInLimits(const AnchorBeaconFloorSeed& seed) {
  if (seed.entries.isEmpty() || seed.entries.size() > kMaxFloorEntries) return false;
  return std::adjacent_find(seed.entries.cbegin(), seed.entries.cend(),
                            [](const AnchorBeaconFloorEntry& a, const AnchorBeaconFloorEntry& b) {
                              return !(a.documentUid < b.documentUid);
                            }) == seed.entries.cend();
}

void requireNotNegative(const char* field, std::int64_t value) {
  if (value < 0) throw ArgumentValueError(field, "must be >= 0", std::to_string(value));
}

}  // namespace

QByteArray buildAnchorBeaconMacMessage(std::int64_t counter, std::int64_t epoch,
                                       const AnchorBeaconFloorSeed& floorSeed, std::int64_t anchorKeyVersion,
                                       QByteArrayView revokedDevicesDigest) {
  ByteWriter message(256);
  message.text(u"pennyvane/anchor-beacon/v2")
      .decimal(epoch)
      .decimal(anchorKeyVersion)
      .decimal(counter)
      .decimal(floorSeed.manifestVersion)
      .decimal(floorSeed.entries.size());
  for (const AnchorBeaconFloorEntry& entry : floorSeed.entries) {
    message.text(entry.documentUid).decimal(entry.dekVersion);
  }
  message.textUtf8(revokedDevicesDigest.toByteArray().toBase64().toStdString());
  return message.take();
}

AnchorBeacon mintAnchorBeaconMac(const Sodium& sodium, std::int64_t counter, std::int64_t epoch,
                                 const AnchorBeaconFloorSeed& floorSeed, const SecretBytes& anchorKey,
                                 std::int64_t anchorKeyVersion, QByteArrayView revokedDevicesDigest) {
  requireNotNegative("epoch", epoch);
  requireNotNegative("keyVersion", anchorKeyVersion);
  requireNotNegative("counter", counter);
  if (!floorSeedInLimits(floorSeed))
    throw ArgumentError("floorSeed.entries",
                        "must be 1..5 strictly-increasing-by-documentUid entries (the D-016 fair-use cap)");
  const QByteArray message =
      buildAnchorBeaconMacMessage(counter, epoch, floorSeed, anchorKeyVersion, revokedDevicesDigest);
  return {epoch,     anchorKeyVersion, counter, floorSeed, sodium.authenticate(message, anchorKey.span()),
          revokedDevicesDigest.toByteArray()};
}

bool verifyAnchorBeaconMac(const Sodium& sodium, const AnchorBeacon& beacon, const SecretBytes& anchorKey) {
  if (beacon.epoch < 0 || beacon.keyVersion < 0 || beacon.counter < 0) return false;
  if (!floorSeedInLimits(beacon.floorSeed)) return false;
  if (anchorKey.size() != Sodium::kAuthKeyBytes) return false;
  const QByteArray message = buildAnchorBeaconMacMessage(beacon.counter, beacon.epoch, beacon.floorSeed,
                                                         beacon.keyVersion, beacon.revokedDevicesDigest);
  return sodium.verifyAuthentication(beacon.mac, message, anchorKey.span());
}

QByteArray buildAnchorKeyProvenanceMessage(const QString& userUid, std::int64_t anchorKeyVersion,
                                           QByteArrayView sealed) {
  ByteWriter message(128 + sealed.size() * 4 / 3);
  message.text(u"pennyvane/anchor-key-provenance/v1")
      .text(userUid)
      .decimal(anchorKeyVersion)
      .textUtf8(sealed.toByteArray().toBase64().toStdString());
  return message.take();
}

bool verifyAnchorKeyProvenance(const Sodium& sodium, const QString& userUid,
                               const AnchorKeyProvenanceAttestation& attestation, std::int64_t anchorKeyVersion,
                               QByteArrayView sealed, QByteArrayView approverSignPublicKey) {
  if (static_cast<std::size_t>(approverSignPublicKey.size()) != Sodium::kSignPublicKeyBytes) return false;
  return sodium.verifyDetached(attestation.signature,
                               buildAnchorKeyProvenanceMessage(userUid, anchorKeyVersion, sealed),
                               approverSignPublicKey);
}

AnchorKeyDeliveryResult openAnchorKeyDelivery(const Sodium& sodium, const QString& userUid,
                                              const AnchorKeyProvenanceAttestation& attestation,
                                              QByteArrayView recipientBoxPublicKey,
                                              const SecretBytes& recipientBoxSecretKey, std::int64_t anchorKeyVersion,
                                              QByteArrayView sealed, QByteArrayView approverSignPublicKey) {
  if (!verifyAnchorKeyProvenance(sodium, userUid, attestation, anchorKeyVersion, sealed, approverSignPublicKey))
    return AnchorKeyDeliveryQuarantined{QStringLiteral("provenance attestation failed verification")};
  SecretBytes opened;
  try {
    opened = sodium.openSealedBox(sealed, recipientBoxPublicKey, recipientBoxSecretKey);
  } catch (const Error& e) {
    return AnchorKeyDeliveryQuarantined{QStringLiteral("seal open failed: ") + QString::fromUtf8(e.what())};
  }
  if (opened.size() != Sodium::kKeyBytes) {
    opened.wipe();
    return AnchorKeyDeliveryQuarantined{QStringLiteral("unexpected K_anchor length: ") +
                                        QString::number(opened.size())};
  }
  // The opened bytes are already in guarded memory: they are the key.
  return AnchorKeyDelivered{std::move(opened)};
}

}  // namespace pv
