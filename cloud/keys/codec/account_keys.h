// The account key hierarchy: the account's X25519 key pair, its private key
// sealed to a device with the approver's signed provenance, the rotation
// attestation over the account public key, and a document's DEK and a
// capture partition's SPK escrowed to the account public key (the DEK
// escrow with an anchor MAC under the account's anchor key).
// Keys handed in stay the caller's; keys in results are the caller's to
// free. Wrong key sizes on the sealing side throw ArgumentValueError naming
// the field; anything read from the cloud that fails is a result with its
// reason, never an exception. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <variant>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

class QDebug;

namespace pv {

struct WrappedAccountPrivkey {
  QString ownerUid;
  QByteArray sealed;
};

struct AccountPrivkeyUnwrapped {
  SecretBytes privateKey;  // 32 bytes
  std::uint32_t accountKeyVersion = 0;
};
struct AccountPrivkeyQuarantined {
  QString reason;
};
using AccountPrivkeyUnwrapResult = std::variant<AccountPrivkeyUnwrapped, AccountPrivkeyQuarantined>;

// Every field of the provenance message that an approver signs over a wrap.
struct AccountPrivkeyProvenance {
  QString userUid;
  QString targetDeviceId;
  QString approverDeviceId;
  std::uint32_t accountKeyVersion = 0;
  QByteArray escrowPublicKey;
  QByteArray targetBoxPublicKey;
  QByteArray targetSignPublicKey;
  QByteArray sealed;  // of the wrap
};

[[nodiscard]] KeyPair generateAccountKeyPair(const Sodium& sodium);
// Throws ArgumentValueError for a secret key that is not 32 bytes.
[[nodiscard]] QByteArray deriveAccountPublicKey(const Sodium& sodium, const SecretBytes& secretKey);

// Seals u32 version, user uid, target device id and the private key to the
// target's box key. Throws ArgumentValueError ("accountPrivkey.length") for
// a key that is not 32 bytes, and for a box key of the wrong size.
[[nodiscard]] WrappedAccountPrivkey wrapAccountPrivkeyToDevice(const Sodium& sodium, std::uint32_t accountKeyVersion,
                                                               const SecretBytes& accountPrivkey,
                                                               const QString& targetDeviceId,
                                                               QByteArrayView targetBoxPublicKey,
                                                               const QString& userUid);

// Opens a wrap with this device's box key pair and checks that it names the
// expected user and this device and that its key derives the trusted escrow
// public key.
[[nodiscard]] AccountPrivkeyUnwrapResult unwrapAccountPrivkeyFromDevice(const Sodium& sodium, const KeyPair& deviceBox,
                                                                        const QString& deviceId,
                                                                        const QString& expectedUserUid,
                                                                        QByteArrayView trustedEscrowPublicKey,
                                                                        const WrappedAccountPrivkey& wrapped);

[[nodiscard]] QByteArray buildAccountPrivkeyProvenanceMessage(const AccountPrivkeyProvenance& provenance);
// The 64-byte signature. Throws ArgumentValueError for a secret key of the
// wrong size.
[[nodiscard]] QByteArray signAccountPrivkeyProvenance(const Sodium& sodium, const AccountPrivkeyProvenance& provenance,
                                                      const SecretBytes& approverSignSecretKey);
// False for an absent or empty signature, one that is not Base64 or not 64
// bytes, an approver key of the wrong size and a signature that fails.
[[nodiscard]] bool verifyAccountPrivkeyProvenance(const Sodium& sodium, const AccountPrivkeyProvenance& provenance,
                                                  const std::optional<QString>& signatureBase64,
                                                  QByteArrayView approverSignPublicKey);

enum class AccountPrivkeyDeliveryMode { enrollment, reclaim };

struct AccountPrivkeyDelivered {
  SecretBytes privateKey;  // 32 bytes
  std::uint32_t accountKeyVersion = 0;
};
struct AccountPrivkeyApproverMismatch {
  QString approverDeviceId;  // the one the wrap names
};
struct AccountPrivkeyDeliveryQuarantined {};
using AccountPrivkeyDeliveryResult =
    std::variant<AccountPrivkeyDelivered, AccountPrivkeyApproverMismatch, AccountPrivkeyDeliveryQuarantined>;

// What a device knows of itself when it opens a delivery.
struct AccountPrivkeyRecipient {
  const KeyPair& box;
  QString deviceId;
  QByteArray signPublicKey;
};

// The three values of a fetched wrap.
struct FetchedAccountPrivkeyWrap {
  std::optional<QString> approverDeviceId;
  std::optional<QString> provenanceSignature;  // Base64
  QByteArray sealed;
};

// Checks who approved the wrap (the candidate on enrolment, this device on
// reclaim), verifies its provenance, then opens it and insists on the
// requested version. Never throws: every failure inside the checks is
// AccountPrivkeyDeliveryQuarantined.
[[nodiscard]] AccountPrivkeyDeliveryResult openAccountPrivkeyDelivery(
    const Sodium& sodium, QByteArrayView escrowPublicKey, std::uint32_t requestedAccountKeyVersion,
    const std::optional<QString>& candidateApproverDeviceId,
    const std::optional<QByteArray>& candidateApproverSignPublicKey, AccountPrivkeyDeliveryMode mode,
    const AccountPrivkeyRecipient& self, const QString& userUid, const FetchedAccountPrivkeyWrap& wrap);

struct RotationAttestation {
  QString userUid;
  QByteArray accountPublicKey;  // 32 bytes
  std::uint32_t accountKeyVersion = 0;
  QString signerDeviceId;
  QByteArray signature;  // 64 bytes
};

enum class RotationAttestationRejection { wrongAccount, signerNotTrusted, badSignature };
struct RotationAttestationVerified {};
struct RotationAttestationRejected {
  RotationAttestationRejection rejection;
};
using RotationAttestationResult = std::variant<RotationAttestationVerified, RotationAttestationRejected>;

[[nodiscard]] QByteArray buildRotationAttestationMessage(const QString& userUid, std::uint32_t accountKeyVersion,
                                                         QByteArrayView accountPublicKey,
                                                         const QString& signerDeviceId);
// Throws ArgumentValueError for a signing key of the wrong size.
[[nodiscard]] RotationAttestation signRotationAttestation(const Sodium& sodium, const QString& userUid,
                                                          std::uint32_t accountKeyVersion,
                                                          QByteArrayView accountPublicKey,
                                                          const QString& signerDeviceId,
                                                          const SecretBytes& signerSignSecretKey);
// `trustedSignKeys` maps a trusted device id to its verified signing key.
[[nodiscard]] RotationAttestationResult verifyRotationAttestation(const Sodium& sodium,
                                                                  const RotationAttestation& attestation,
                                                                  const QString& expectedUserUid,
                                                                  const QHash<QString, QByteArray>& trustedSignKeys);

struct AccountDekEscrow {
  QString ownerUid;
  QByteArray sealed;
};
struct AccountDekUnwrapped {
  SecretBytes dek;  // 32 bytes
  std::int64_t dekVersion = 0;
};
struct AccountDekQuarantined {
  QString reason;
};
using AccountDekUnwrapResult = std::variant<AccountDekUnwrapped, AccountDekQuarantined>;

// Escrows version 1 of a document's DEK. Throws ArgumentValueError
// ("dek.length") for a DEK that is not 32 bytes.
[[nodiscard]] AccountDekEscrow wrapDekToAccount(const Sodium& sodium, const SecretBytes& dek,
                                                const QString& documentUid, QByteArrayView accountPublicKey,
                                                const QString& userUid);
// `expectedDekVersion` is the version the escrow was fetched under.
[[nodiscard]] AccountDekUnwrapResult unwrapDekFromAccount(const Sodium& sodium, const KeyPair& account,
                                                          const AccountDekEscrow& escrow,
                                                          std::int64_t expectedDekVersion,
                                                          const QString& expectedDocumentUid,
                                                          const QString& expectedUserUid);

[[nodiscard]] QByteArray buildDekEscrowAnchorMacMessage(const QString& userUid, const QString& documentUid,
                                                        std::int64_t dekVersion, std::int64_t anchorKeyVersion,
                                                        QByteArrayView sealedEscrow);
// The 32-byte MAC for DEK version 1. Throws ArgumentValueError
// ("anchorKey.length") for a key that is not 32 bytes.
[[nodiscard]] QByteArray mintDekEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                                const QString& documentUid, const SecretBytes& anchorKey,
                                                QByteArrayView sealedEscrow, const QString& userUid);
// False for a MAC or key of the wrong size and a MAC that fails.
[[nodiscard]] bool verifyDekEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                            std::int64_t dekVersion, const QString& documentUid,
                                            const SecretBytes& anchorKey, QByteArrayView mac,
                                            QByteArrayView sealedEscrow, const QString& userUid);

struct SpkAccountEscrow {
  QString userUid;
  QString documentUid;
  QString partitionId;
  std::int64_t spkVersion = 0;
  QByteArray sealed;
};
struct SpkAccountUnwrapped {
  SecretBytes spk;  // 32 bytes
};
struct SpkAccountQuarantined {
  QString reason;
};
using SpkAccountUnwrapResult = std::variant<SpkAccountUnwrapped, SpkAccountQuarantined>;

// Throws ArgumentValueError ("spk.length") for an SPK that is not 32 bytes.
[[nodiscard]] SpkAccountEscrow wrapSpkToAccount(const Sodium& sodium, const QString& documentUid,
                                                QByteArrayView accountPublicKey, const QString& partitionId,
                                                const SecretBytes& spk, std::int64_t spkVersion,
                                                const QString& userUid);
[[nodiscard]] SpkAccountUnwrapResult unwrapSpkFromAccount(
    const Sodium& sodium, const KeyPair& account, const SpkAccountEscrow& escrow, const QString& expectedDocumentUid,
    const QString& expectedPartitionId, std::int64_t expectedSpkVersion, const QString& expectedUserUid);

// Results that hold a key print their type and the key's length only.
void PrintTo(const AccountPrivkeyUnwrapped& value, std::ostream* os);
void PrintTo(const AccountPrivkeyDelivered& value, std::ostream* os);
void PrintTo(const AccountDekUnwrapped& value, std::ostream* os);
void PrintTo(const SpkAccountUnwrapped& value, std::ostream* os);
QDebug operator<<(QDebug debug, const AccountPrivkeyUnwrapped& value);
QDebug operator<<(QDebug debug, const AccountPrivkeyDelivered& value);
QDebug operator<<(QDebug debug, const AccountDekUnwrapped& value);
QDebug operator<<(QDebug debug, const SpkAccountUnwrapped& value);

}  // namespace pv
