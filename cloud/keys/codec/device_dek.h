// A document's DEK sealed to a device's box key: at rest as the bare key,
// and in a DEK lane bound to its user, document, target device and version,
// with the approver's signed provenance. Keys handed in stay the caller's;
// keys in results are the caller's to free. Opening never throws for
// damaged, foreign or mis-addressed bytes. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <variant>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

class QDebug;

namespace pv {

inline constexpr std::int64_t kWrappedDekVersion = 1;

struct WrappedDek {
  std::int64_t version = kWrappedDekVersion;
  QByteArray publicKey;  // the box key the bytes are sealed to
  QByteArray sealed;
};

struct DekProvenanceAttestation {
  QString deviceId;      // the approver's
  QByteArray signature;  // 64 bytes
};

struct DekUnwrapped {
  SecretBytes plaintext;
};
struct DekUnwrapQuarantined {
  QString reason;
};
using UnwrapDekResult = std::variant<DekUnwrapped, DekUnwrapQuarantined>;

// Seals the plaintext as it is to the box key. Throws ArgumentValueError
// for a key of the wrong size.
[[nodiscard]] WrappedDek wrapDek(const Sodium& sodium, const SecretBytes& plaintext,
                                 QByteArrayView recipientBoxPublicKey);
// Refuses unknown versions before opening anything.
[[nodiscard]] UnwrapDekResult unwrapDek(const Sodium& sodium, const SecretBytes& recipientBoxSecretKey,
                                        const WrappedDek& wrapped);

// The lane plaintext: user uid, document uid, receiver device id, decimal
// DEK version and the DEK, sealed to the receiver. Throws
// ArgumentValueError ("dek.length") for a DEK that is not 32 bytes.
[[nodiscard]] WrappedDek wrapDekForEnrollment(const Sodium& sodium, const SecretBytes& dek, std::int64_t dekVersion,
                                              const QString& receiverDeviceId, QByteArrayView receiverBoxPublicKey,
                                              const QString& documentUid, const QString& userUid);
// The lane's DEK when it opens and names exactly this context; else nothing.
[[nodiscard]] std::optional<SecretBytes> unwrapDekForEnrollment(const Sodium& sodium, const SecretBytes& boxSecretKey,
                                                                std::int64_t expectedDekVersion,
                                                                const QString& deviceId, const QString& documentUid,
                                                                const QString& userUid, const WrappedDek& wrapped);

[[nodiscard]] QByteArray buildDekProvenanceMessage(const QString& userUid, const QString& documentUid,
                                                   const QString& targetDeviceId, const QString& approverDeviceId,
                                                   std::int64_t dekVersion, const WrappedDek& wrapped);
// Throws ArgumentValueError for a signing key of the wrong size.
[[nodiscard]] DekProvenanceAttestation signDekProvenance(const Sodium& sodium, const QString& approverDeviceId,
                                                         const SecretBytes& signSecretKey, std::int64_t dekVersion,
                                                         const QString& documentUid, const QString& receiverDeviceId,
                                                         const QString& userUid, const WrappedDek& wrapped);
// False for a signature that fails and for a key or signature of the wrong
// size.
[[nodiscard]] bool verifyDekProvenance(const Sodium& sodium, const DekProvenanceAttestation& attestation,
                                       std::int64_t dekVersion, const QString& documentUid,
                                       const QString& targetDeviceId, QByteArrayView approverSignPublicKey,
                                       const QString& userUid, const WrappedDek& wrapped);

void PrintTo(const DekUnwrapped& value, std::ostream* os);
QDebug operator<<(QDebug debug, const DekUnwrapped& value);

}  // namespace pv
