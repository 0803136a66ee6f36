// A capture partition's shared partition key (SPK): its escrow to the
// account (the provenance signature of the device that made it and the
// anchor MAC over it and its grantee list), grants of it to capture devices,
// capture device ids, grant slot keys and the capture-grant anchor MAC.
// Caller faults (too many grantees, duplicates, a list out of order or with
// a lone surrogate when minting) throw ArgumentValueError; verifying answers
// false and opening answers a result. Keys handed in stay the caller's.
// Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/ring/ring_values.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {

class Sodium;

inline constexpr qsizetype kMaxSpkEscrowGrantees = 16;
inline constexpr std::int64_t kSpkGrantFormatVersion = 1;

// A stored grantee object of the wrong shape. The message names the fault,
// never the value.
class SpkGranteeFormatError : public Error {
 public:
  using Error::Error;
};

// {"granteeUid", "granteeDevicePubKey" (Base64), "label" (optional)}.
// Throws SpkGranteeFormatError.
[[nodiscard]] SpkEscrowGrantee spkEscrowGranteeFromWireJson(const OrderedJson& value);
// The label only when it is not empty.
[[nodiscard]] OrderedJson spkEscrowGranteeToWireJson(const SpkEscrowGrantee& grantee);

// By uid, then key, each as unsigned bytes (UTF-8 for the uid), shorter
// first on a common prefix; the label takes no part.
[[nodiscard]] int compareSpkEscrowGrantees(const SpkEscrowGrantee& a, const SpkEscrowGrantee& b);
// Sorted. Throws ArgumentValueError ("grantees.length") past 16 and
// ("grantees") for two with the same uid and key.
[[nodiscard]] QList<SpkEscrowGrantee> canonicalSpkEscrowGrantees(QList<SpkEscrowGrantee> grantees);
// Each strictly greater than the one before.
[[nodiscard]] bool spkEscrowGranteesAreCanonical(const QList<SpkEscrowGrantee>& grantees);

struct SpkEscrowProvenanceAttestation {
  QString signerDeviceId;
  QByteArray signature;  // 64 bytes
};

struct SpkEscrowOpened {
  SecretBytes spk;
};
// No signing key is known for the signer: the caller decides.
struct SpkEscrowUnanchored {
  QString signerDeviceId;
  SecretBytes spk;
};
struct SpkEscrowForged {};
struct SpkEscrowQuarantined {};
using SpkEscrowOpenResult = std::variant<SpkEscrowOpened, SpkEscrowUnanchored, SpkEscrowForged, SpkEscrowQuarantined>;

[[nodiscard]] QByteArray buildSpkEscrowProvenanceMessage(const QString& userUid, const QString& documentUid,
                                                         const QString& partitionId, std::int64_t spkVersion,
                                                         QByteArrayView sealedEscrow, const QString& signerDeviceId);
// Throws ArgumentValueError for a signing key of the wrong size.
[[nodiscard]] SpkEscrowProvenanceAttestation signSpkEscrowProvenance(const Sodium& sodium,
                                                                     const SpkAccountEscrow& escrow,
                                                                     const QString& signerDeviceId,
                                                                     const SecretBytes& signerSignSecretKey);
// Never throws for bad data.
[[nodiscard]] SpkEscrowOpenResult openSpkEscrow(const Sodium& sodium, const KeyPair& account,
                                                const SpkEscrowProvenanceAttestation& attestation,
                                                const SpkAccountEscrow& escrow, const QString& expectedDocumentUid,
                                                const QString& expectedPartitionId, std::int64_t expectedSpkVersion,
                                                const QString& expectedUserUid,
                                                const std::optional<QByteArray>& signerSignPublicKey);

// The version 3 anchor message; the list is taken as given.
[[nodiscard]] QByteArray buildSpkEscrowAnchorMacMessageV3(std::int64_t anchorKeyVersion, const QString& documentUid,
                                                          const QList<SpkEscrowGrantee>& grantees,
                                                          const QString& partitionId, QByteArrayView sealedEscrow,
                                                          std::int64_t spkVersion, const QString& userUid);
// Throws ArgumentValueError: "grantees.length" past 16, "grantees" for a
// list out of canonical order or with duplicates, or holding a lone
// surrogate; "anchorKey.length" for a key that is not 32 bytes.
[[nodiscard]] QByteArray mintSpkEscrowAnchorMacV3(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                                  const QString& documentUid, const QList<SpkEscrowGrantee>& grantees,
                                                  const SecretBytes& anchorKey, const QString& partitionId,
                                                  QByteArrayView sealedEscrow, std::int64_t spkVersion,
                                                  const QString& userUid);
// False where minting would throw, for a MAC of the wrong size and for one
// that fails.
[[nodiscard]] bool verifySpkEscrowAnchorMacV3(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                              const QString& documentUid, const QList<SpkEscrowGrantee>& grantees,
                                              const SecretBytes& anchorKey, const QString& partitionId,
                                              QByteArrayView sealedEscrow, std::int64_t spkVersion,
                                              const QString& userUid, QByteArrayView mac);
// Version 1, for escrows without a grantee list; only ever verified.
[[nodiscard]] bool verifySpkEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                            const QString& documentUid, const SecretBytes& anchorKey,
                                            const QString& partitionId, QByteArrayView sealedEscrow,
                                            std::int64_t spkVersion, const QString& userUid, QByteArrayView mac);

// 26 Crockford base32 characters of a 16-byte BLAKE2b of the key. Throws
// ArgumentValueError ("devicePubKey.length") for a key that is not 32 bytes.
[[nodiscard]] QString captureDeviceIdFromPubKey(const Sodium& sodium, QByteArrayView devicePubKey);
// grantee uid "/" capture device id.
[[nodiscard]] QString spkSlotKey(const QString& granteeUid, const QString& captureDeviceId);

struct SpkGrant {
  std::int64_t v = kSpkGrantFormatVersion;
  QString grantId;
  QByteArray granteeDevicePubKey;  // 32 bytes
  QByteArray sealedSpk;
  SpkGrantType grantType = SpkGrantType::capturer;
  std::int64_t spkVersion = 0;
  std::int64_t createdAtMillis = 0;
  std::optional<std::int64_t> revokedAtMillis;
  std::optional<QByteArray> approvalMac;  // 32 bytes
  std::optional<std::int64_t> anchorKeyVersion;

  // Replaces only what is given.
  [[nodiscard]] SpkGrant copyWith(std::optional<std::int64_t> newAnchorKeyVersion,
                                  std::optional<QByteArray> newApprovalMac) const;
  friend bool operator==(const SpkGrant&, const SpkGrant&) = default;
};

struct SpkListReissue {
  SpkEscrowGrantee grantee;
  QString captureDeviceId;
  SpkGrant grant;
};

// A capturer grant of format version 1. Throws ArgumentValueError for an
// SPK or key of the wrong size.
[[nodiscard]] SpkGrant grantSpk(const Sodium& sodium, std::int64_t createdAtMillis, const QString& grantId,
                                QByteArrayView granteeDevicePubKey, const SecretBytes& spk, std::int64_t spkVersion,
                                std::optional<QByteArray> approvalMac = std::nullopt,
                                std::optional<std::int64_t> anchorKeyVersion = std::nullopt);
// One new grant per grantee, in the given order; a grantee whose slot held a
// grant to the same key keeps its id and creation time. `previous` maps slot
// keys to grants. Throws ArgumentValueError ("grantees.length") past 16 and
// ("grantees") for a slot met twice.
[[nodiscard]] QList<SpkListReissue> sealSpkToGrantees(const Sodium& sodium, const QList<SpkEscrowGrantee>& grantees,
                                                      const SecretBytes& spk, std::int64_t spkVersion,
                                                      std::int64_t nowMillis,
                                                      const QHash<QString, SpkGrant>& previous);

[[nodiscard]] QByteArray buildCaptureGrantAnchorMacMessage(std::int64_t anchorKeyVersion, const QString& documentUid,
                                                           QByteArrayView granteeDevicePubKey,
                                                           const QString& granteeUid, const QString& ownerUid,
                                                           const QString& partitionId);
// Throws ArgumentValueError ("anchorKey.length").
[[nodiscard]] QByteArray mintCaptureGrantAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                                   const QString& documentUid, QByteArrayView granteeDevicePubKey,
                                                   const QString& granteeUid, const SecretBytes& anchorKey,
                                                   const QString& ownerUid, const QString& partitionId);
[[nodiscard]] bool verifyCaptureGrantAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                               const QString& documentUid, QByteArrayView granteeDevicePubKey,
                                               const QString& granteeUid, const SecretBytes& anchorKey,
                                               const QString& ownerUid, const QString& partitionId,
                                               QByteArrayView mac);

// Whether the typed words are the capturer fingerprint of the key; false
// for a key that is not 32 bytes.
[[nodiscard]] bool capturerEnrollmentCodeMatches(const Sodium& sodium, QByteArrayView enrollingDevicePubKey,
                                                 const QString& typedWords);
// The grant when the words match, else none.
[[nodiscard]] std::optional<SpkGrant> approveCapturerEnrollment(
    const Sodium& sodium, std::int64_t anchorKeyVersion, const QByteArray& approvalMac,
    QByteArrayView enrollingDevicePubKey, const QString& grantId, std::int64_t createdAtMillis, const SecretBytes& spk,
    std::int64_t spkVersion, const QString& typedWords);

}  // namespace pv
