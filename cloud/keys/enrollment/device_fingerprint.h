// Twelve-word fingerprints of public keys, which people compare across
// devices: BLAKE2b of the key message keyed by the hash of a context label,
// its top 132 bits read as twelve indices into the BIP-39 English list. Pure;
// safe on any thread.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace pv {

class Sodium;

enum class FingerprintContext { twoKeyEnrollment, escrow, capturer };

// "pennyvane/fingerprint/two-key/v1", "pennyvane/fingerprint/escrow/v1",
// "pennyvane/fingerprint/capturer/v1".
[[nodiscard]] QStringView fingerprintContextLabel(FingerprintContext context);

// Twelve lower-case list words joined by single spaces.
[[nodiscard]] QString deviceKeyFingerprint(const Sodium& sodium, QByteArrayView message, FingerprintContext context);

// A device's X25519 box and Ed25519 signing public keys, each a byte field.
// Throws ArgumentValueError ("boxPublicKey.length", "signPublicKey.length")
// for a key that is not exactly 32 bytes.
[[nodiscard]] QString enrollmentKeysFingerprint(const Sodium& sodium, QByteArrayView boxPublicKey,
                                                QByteArrayView signPublicKey);

// The account's escrow public key as a byte field and its version as a
// decimal field. Throws ArgumentValueError ("escrowPublicKey.length").
[[nodiscard]] QString escrowKeyFingerprint(const Sodium& sodium, QByteArrayView escrowPublicKey,
                                           std::int64_t accountKeyVersion);

}  // namespace pv
