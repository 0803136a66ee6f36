// The cabinet key and the anchor key handed from one device to another:
// sealed to the receiver's box key, with the delivering device's Ed25519
// signature over the user, the key version and the sealed bytes. The key
// to deliver stays the caller's; sealing reads it in place. Pure
// functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class Sodium;

struct CabinetKeyProvenanceAttestation {
  QByteArray signature;  // 64 bytes
};

// The 80-byte sealed box of the key. Throws ArgumentValueError
// ("cabinetKey.length") for a key that is not 32 bytes, and for a box key
// of the wrong size.
[[nodiscard]] QByteArray sealCabinetKeyToDevice(const Sodium& sodium, const SecretBytes& cabinetKey,
                                                QByteArrayView receiverBoxPublicKey);
// The text field "pennyvane/cabinet-key-provenance/v1", the user uid, the
// decimal key version and the text field of the sealed bytes' Base64.
[[nodiscard]] QByteArray buildCabinetKeyProvenanceMessage(const QString& userUid, std::int64_t cabinetKeyVersion,
                                                          QByteArrayView sealed);
// Throws ArgumentValueError for a signing key of the wrong size.
[[nodiscard]] CabinetKeyProvenanceAttestation signCabinetKeyProvenance(const Sodium& sodium, const QString& userUid,
                                                                       const SecretBytes& signSecretKey,
                                                                       std::int64_t cabinetKeyVersion,
                                                                       QByteArrayView sealed);
// False for a signature that fails and for a key or signature of the wrong
// size.
[[nodiscard]] bool verifyCabinetKeyProvenance(const Sodium& sodium, const QString& userUid,
                                              const CabinetKeyProvenanceAttestation& attestation,
                                              std::int64_t cabinetKeyVersion, QByteArrayView sealed,
                                              QByteArrayView signerSignPublicKey);

// As for the cabinet key ("anchorKey.length"); opened by
// openAnchorKeyDelivery.
[[nodiscard]] QByteArray sealAnchorKeyToDevice(const Sodium& sodium, QByteArrayView receiverBoxPublicKey,
                                               const SecretBytes& anchorKey);
[[nodiscard]] AnchorKeyProvenanceAttestation signAnchorKeyProvenance(const Sodium& sodium, const QString& userUid,
                                                                     const SecretBytes& signSecretKey,
                                                                     std::int64_t anchorKeyVersion,
                                                                     QByteArrayView sealed);

}  // namespace pv
