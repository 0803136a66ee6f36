// The recovery anchor beacon: an HMAC under the account's anchor key over a
// manifest's version and documents, the re-anchor epoch and the revoked
// devices' digest, by which a device that recovered the anchor key tells
// genuine manifests from forged ones; and the delivery of the anchor key to
// a new device, sealed to its box key with the approver's signed provenance.
// Integers inside the MACed and signed messages are decimal fields. Minting
// refuses broken limits; verifying answers false and opening quarantines,
// neither throws for bad data. Pure; safe on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <variant>

#include "core/crypto/secret_bytes.h"

namespace pv {

class Sodium;

struct AnchorBeaconFloorEntry {
  std::int64_t dekVersion = 0;
  QString documentUid;
  friend bool operator==(const AnchorBeaconFloorEntry&, const AnchorBeaconFloorEntry&) = default;
};

struct AnchorBeaconFloorSeed {
  std::int64_t manifestVersion = 0;
  QList<AnchorBeaconFloorEntry> entries;  // 1 to 5, strictly increasing by document uid
  friend bool operator==(const AnchorBeaconFloorSeed&, const AnchorBeaconFloorSeed&) = default;
};

struct AnchorBeacon {
  std::int64_t epoch = 0;
  std::int64_t keyVersion = 0;  // of the anchor key
  std::int64_t counter = 0;     // the beacon's place in the account's sequence
  AnchorBeaconFloorSeed floorSeed;
  QByteArray mac;                   // 32 bytes
  QByteArray revokedDevicesDigest;  // 32 bytes
  friend bool operator==(const AnchorBeacon&, const AnchorBeacon&) = default;
};

// The text field "pennyvane/anchor-beacon/v2", decimal fields of the epoch,
// key version, counter, floor version and entry count, each entry's uid and
// decimal DEK version, and the text field of the digest's Base64.
[[nodiscard]] QByteArray buildAnchorBeaconMacMessage(std::int64_t counter, std::int64_t epoch,
                                                     const AnchorBeaconFloorSeed& floorSeed,
                                                     std::int64_t anchorKeyVersion,
                                                     QByteArrayView revokedDevicesDigest);

// Throws ArgumentError ("epoch", "keyVersion", "counter": "must be >= 0";
// "floorSeed.entries") in that order, and ArgumentValueError for an anchor
// key that is not 32 bytes.
[[nodiscard]] AnchorBeacon mintAnchorBeaconMac(const Sodium& sodium, std::int64_t counter, std::int64_t epoch,
                                               const AnchorBeaconFloorSeed& floorSeed, const SecretBytes& anchorKey,
                                               std::int64_t anchorKeyVersion, QByteArrayView revokedDevicesDigest);

// False for a negative epoch, key version or counter, a floor seed outside
// its limits, a MAC that does not verify, and a key or MAC of the wrong size.
[[nodiscard]] bool verifyAnchorBeaconMac(const Sodium& sodium, const AnchorBeacon& beacon,
                                         const SecretBytes& anchorKey);

// The approver's Ed25519 signature over the provenance message.
struct AnchorKeyProvenanceAttestation {
  QByteArray signature;  // 64 bytes
};

// The text field "pennyvane/anchor-key-provenance/v1", the user uid, the
// decimal key version and the text field of the sealed bytes' Base64.
[[nodiscard]] QByteArray buildAnchorKeyProvenanceMessage(const QString& userUid, std::int64_t anchorKeyVersion,
                                                         QByteArrayView sealed);

// False for a signature that does not verify and a key of the wrong size.
[[nodiscard]] bool verifyAnchorKeyProvenance(const Sodium& sodium, const QString& userUid,
                                             const AnchorKeyProvenanceAttestation& attestation,
                                             std::int64_t anchorKeyVersion, QByteArrayView sealed,
                                             QByteArrayView approverSignPublicKey);

struct AnchorKeyDelivered {
  SecretBytes anchorKey;  // 32 bytes
};

struct AnchorKeyDeliveryQuarantined {
  QString reason;
};

using AnchorKeyDeliveryResult = std::variant<AnchorKeyDelivered, AnchorKeyDeliveryQuarantined>;

// Checks the provenance, then opens the sealed box with the recipient's key
// pair; a provenance that fails, a box that does not open (or keys of the
// wrong size) and a key that is not 32 bytes are quarantines, and bytes that
// were opened are wiped. Never throws for bad data.
[[nodiscard]] AnchorKeyDeliveryResult openAnchorKeyDelivery(
    const Sodium& sodium, const QString& userUid, const AnchorKeyProvenanceAttestation& attestation,
    QByteArrayView recipientBoxPublicKey, const SecretBytes& recipientBoxSecretKey, std::int64_t anchorKeyVersion,
    QByteArrayView sealed, QByteArrayView approverSignPublicKey);

}  // namespace pv
