#include "cloud/keys/codec/partition_keys.h"

#include <QSet>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/words/word_code.h"
#include "core/crypto/sodium_library.h"
#include "core/uid.h"

namespace pv {
namespace {

constexpr const char* kTooMany = "at most 16 grantees per escrow version";
constexpr const char* kDuplicate = "duplicate grantee (same uid, same key)";
constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::string base64Std(QByteArrayView bytes) { return bytes.toByteArray().toBase64().toStdString(); }

int compareBytes(const QByteArray& a, const QByteArray& b) {
  const auto common = static_cast<std::size_t>(std::min(a.size(), b.size()));
  if (common > 0) {
    if (const int c = std::memcmp(a.constData(), b.constData(), common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// No high surrogate without a low one after it, no low one without a high
// one before it.
bool wellFormed(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void tooMany(qsizetype count) {
  throw ArgumentValueError("grantees.length", kTooMany, std::to_string(count));
}

[[noreturn]] void duplicate(const SpkEscrowGrantee& grantee) {
  throw ArgumentValueError("grantees", kDuplicate, toText(grantee).toStdString());
}

// Why a grantee list of at most 16 cannot be minted over, none when it can.
std::optional<const char*> unmintableReason(const QList<SpkEscrowGrantee>& grantees) {
  if (!spkEscrowGranteesAreCanonical(grantees)) return "must be in canonical order with no duplicate";
  for (const SpkEscrowGrantee& g : grantees) {
    if (!wellFormed(g.granteeUid) || !wellFormed(g.label)) return "a uid or label holds a lone surrogate";
  }
  return std::nullopt;
}

bool macFits(const SecretBytes& key, QByteArrayView mac) {
  return key.size() == Sodium::kAuthKeyBytes && static_cast<std::size_t>(mac.size()) == Sodium::kAuthBytes;
}

ByteWriter& anchorPrefix(ByteWriter& message, std::u16string_view label, std::int64_t anchorKeyVersion,
                         const QString& documentUid, const QString& partitionId, QByteArrayView sealedEscrow,
                         std::int64_t spkVersion, const QString& userUid) {
  return message.text(label)
      .text(userUid)
      .text(documentUid)
      .text(partitionId)
      .decimal(spkVersion)
      .decimal(anchorKeyVersion)
      .textUtf8(base64Std(sealedEscrow));
}

}  // namespace

SpkEscrowGrantee spkEscrowGranteeFromWireJson(const OrderedJson& value) {
  if (!value.is_object()) throw SpkGranteeFormatError("a grantee entry is not an object");
  const auto uid = value.find("granteeUid");
  const auto key = value.find("granteeDevicePubKey");
  const auto label = value.find("label");
  if (uid == value.end() || !uid->is_string() || key == value.end() || !key->is_string() ||
      (label != value.end() && !label->is_string()))
    throw SpkGranteeFormatError("a grantee entry has a mistyped field");
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(key->get<std::string>()),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw SpkGranteeFormatError("a grantee entry's granteeDevicePubKey is not valid Base64");
  return {QString::fromStdString(uid->get<std::string>()), std::move(*decoded),
          label == value.end() ? QString() : QString::fromStdString(label->get<std::string>())};
}

OrderedJson spkEscrowGranteeToWireJson(const SpkEscrowGrantee& grantee) {
  OrderedJson out = OrderedJson::object();
  out["granteeUid"] = grantee.granteeUid.toStdString();
  out["granteeDevicePubKey"] = base64Std(grantee.granteeDevicePubKey);
  if (!grantee.label.isEmpty()) out["label"] = grantee.label.toStdString();
  return out;
}

int compareSpkEscrowGrantees(const SpkEscrowGrantee& a, const SpkEscrowGrantee& b) {
  if (const int byUid = compareBytes(a.granteeUid.toUtf8(), b.granteeUid.toUtf8()); byUid != 0) return byUid;
  return compareBytes(a.granteeDevicePubKey, b.granteeDevicePubKey);
}

QList<SpkEscrowGrantee> canonicalSpkEscrowGrantees(QList<SpkEscrowGrantee> grantees) {
  if (grantees.size() > kMaxSpkEscrowGrantees) tooMany(grantees.size());
  std::stable_sort(grantees.begin(), grantees.end(), [](const SpkEscrowGrantee& a, const SpkEscrowGrantee& b) {
    return compareSpkEscrowGrantees(a, b) < 0;
  });
  for (qsizetype i = 1; i < grantees.size(); ++i) {
    if (compareSpkEscrowGrantees(grantees[i - 1], grantees[i]) == 0) duplicate(grantees[i]);
  }
  return grantees;
}

bool spkEscrowGranteesAreCanonical(const QList<SpkEscrowGrantee>& grantees) {
  for (qsizetype i = 1; i < grantees.size(); ++i) {
    if (compareSpkEscrowGrantees(grantees[i - 1], grantees[i]) >= 0) return false;
  }
  return true;
}

QByteArray buildSpkEscrowProvenanceMessage(const QString& userUid, const QString& documentUid,
                                           const QString& partitionId, std::int64_t spkVersion,
                                           QByteArrayView sealedEscrow, const QString& signerDeviceId) {
  ByteWriter message(256 + sealedEscrow.size() * 4 / 3);
  message.text(u"pennyvane/spk-escrow-provenance/v1")
      .text(userUid)
      .text(documentUid)
      .text(partitionId)
      .decimal(spkVersion)
      .textUtf8(base64Std(sealedEscrow))
      .text(signerDeviceId);
  return message.take();
}

SpkEscrowProvenanceAttestation signSpkEscrowProvenance(const Sodium& sodium, const SpkAccountEscrow& escrow,
                                                       const QString& signerDeviceId,
                                                       const SecretBytes& signerSignSecretKey) {
  const QByteArray message = buildSpkEscrowProvenanceMessage(escrow.userUid, escrow.documentUid, escrow.partitionId,
                                                             escrow.spkVersion, escrow.sealed, signerDeviceId);
  return {signerDeviceId, sodium.signDetached(message, signerSignSecretKey)};
}

SpkEscrowOpenResult openSpkEscrow(const Sodium& sodium, const KeyPair& account,
                                  const SpkEscrowProvenanceAttestation& attestation, const SpkAccountEscrow& escrow,
                                  const QString& expectedDocumentUid, const QString& expectedPartitionId,
                                  std::int64_t expectedSpkVersion, const QString& expectedUserUid,
                                  const std::optional<QByteArray>& signerSignPublicKey) {
  SpkAccountUnwrapResult unwrapped = unwrapSpkFromAccount(sodium, account, escrow, expectedDocumentUid,
                                                          expectedPartitionId, expectedSpkVersion, expectedUserUid);
  auto* opened = std::get_if<SpkAccountUnwrapped>(&unwrapped);
  if (opened == nullptr) return SpkEscrowQuarantined{};
  if (!signerSignPublicKey) return SpkEscrowUnanchored{attestation.signerDeviceId, std::move(opened->spk)};
  if (static_cast<std::size_t>(signerSignPublicKey->size()) != Sodium::kSignPublicKeyBytes ||
      static_cast<std::size_t>(attestation.signature.size()) != Sodium::kSignatureBytes)
    return SpkEscrowForged{};
  const QByteArray message = buildSpkEscrowProvenanceMessage(expectedUserUid, expectedDocumentUid,
                                                             expectedPartitionId, expectedSpkVersion, escrow.sealed,
                                                             attestation.signerDeviceId);
  if (!sodium.verifyDetached(attestation.signature, message, *signerSignPublicKey)) return SpkEscrowForged{};
  return SpkEscrowOpened{std::move(opened->spk)};
}

QByteArray buildSpkEscrowAnchorMacMessageV3(std::int64_t anchorKeyVersion, const QString& documentUid,
                                            const QList<SpkEscrowGrantee>& grantees, const QString& partitionId,
                                            QByteArrayView sealedEscrow, std::int64_t spkVersion,
                                            const QString& userUid) {
  ByteWriter message(256 + sealedEscrow.size() * 4 / 3 + grantees.size() * 96);
  anchorPrefix(message, u"pennyvane/spk-escrow-anchor/v3", anchorKeyVersion, documentUid, partitionId, sealedEscrow,
               spkVersion, userUid)
      .decimal(grantees.size());
  for (const SpkEscrowGrantee& g : grantees) {
    message.text(g.granteeUid).textUtf8(base64Std(g.granteeDevicePubKey)).text(g.label);
  }
  return message.take();
}

QByteArray mintSpkEscrowAnchorMacV3(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                                    const QList<SpkEscrowGrantee>& grantees, const SecretBytes& anchorKey,
                                    const QString& partitionId, QByteArrayView sealedEscrow, std::int64_t spkVersion,
                                    const QString& userUid) {
  if (grantees.size() > kMaxSpkEscrowGrantees) tooMany(grantees.size());
  if (const auto reason = unmintableReason(grantees)) throw ArgumentError("grantees", *reason);
  sealed_fields::requireKeySize("anchorKey.length", anchorKey.size());
  return sodium.authenticate(buildSpkEscrowAnchorMacMessageV3(anchorKeyVersion, documentUid, grantees, partitionId,
                                                              sealedEscrow, spkVersion, userUid),
                             anchorKey.span());
}

bool verifySpkEscrowAnchorMacV3(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                                const QList<SpkEscrowGrantee>& grantees, const SecretBytes& anchorKey,
                                const QString& partitionId, QByteArrayView sealedEscrow, std::int64_t spkVersion,
                                const QString& userUid, QByteArrayView mac) {
  if (grantees.size() > kMaxSpkEscrowGrantees || unmintableReason(grantees) || !macFits(anchorKey, mac)) return false;
  return sodium.verifyAuthentication(mac,
                                     buildSpkEscrowAnchorMacMessageV3(anchorKeyVersion, documentUid, grantees,
                                                                      partitionId, sealedEscrow, spkVersion, userUid),
                                     anchorKey.span());
}

bool verifySpkEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                              const SecretBytes& anchorKey, const QString& partitionId, QByteArrayView sealedEscrow,
                              std::int64_t spkVersion, const QString& userUid, QByteArrayView mac) {
  if (!macFits(anchorKey, mac)) return false;
  ByteWriter message(256 + sealedEscrow.size() * 4 / 3);
  anchorPrefix(message, u"pennyvane/spk-escrow-anchor/v1", anchorKeyVersion, documentUid, partitionId, sealedEscrow,
               spkVersion, userUid);
  return sodium.verifyAuthentication(mac, message.data(), anchorKey.span());
}

QString captureDeviceIdFromPubKey(const Sodium& sodium, QByteArrayView devicePubKey) {
  if (static_cast<std::size_t>(devicePubKey.size()) != Sodium::kBoxPublicKeyBytes)
    throw ArgumentValueError("devicePubKey.length", "must be exactly 32 bytes", std::to_string(devicePubKey.size()));
  ByteWriter input(96);
  input.text(u"pennyvane/capture-device-id/v1").raw(devicePubKey);
  const QByteArray hash = sodium.blake2b(16, input.data());
  QString id;
  id.reserve(26);
  unsigned buffer = 0;
  int bits = 0;
  for (const char byte : hash) {
    buffer = (buffer << 8) | static_cast<unsigned char>(byte);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      id += QLatin1Char(kCrockford[(buffer >> bits) & 0x1f]);
    }
  }
  if (bits > 0) id += QLatin1Char(kCrockford[(buffer << (5 - bits)) & 0x1f]);
  return id;
}

QString spkSlotKey(const QString& granteeUid, const QString& captureDeviceId) {
  return granteeUid + u'/' + captureDeviceId;
}

SpkGrant SpkGrant::copyWith(std::optional<std::int64_t> newAnchorKeyVersion,
                            std::optional<QByteArray> newApprovalMac) const {
  SpkGrant copy = *this;
  if (newAnchorKeyVersion) copy.anchorKeyVersion = newAnchorKeyVersion;
  if (newApprovalMac) copy.approvalMac = std::move(newApprovalMac);
  return copy;
}

SpkGrant grantSpk(const Sodium& sodium, std::int64_t createdAtMillis, const QString& grantId,
                  QByteArrayView granteeDevicePubKey, const SecretBytes& spk, std::int64_t spkVersion,
                  std::optional<QByteArray> approvalMac, std::optional<std::int64_t> anchorKeyVersion) {
  sealed_fields::requireKeySize("spk.length", spk.size());
  SpkGrant grant;
  grant.grantId = grantId;
  grant.granteeDevicePubKey = granteeDevicePubKey.toByteArray();
  grant.sealedSpk = sodium.sealBox(spk.view(), granteeDevicePubKey);
  grant.spkVersion = spkVersion;
  grant.createdAtMillis = createdAtMillis;
  grant.approvalMac = std::move(approvalMac);
  grant.anchorKeyVersion = anchorKeyVersion;
  return grant;
}

QList<SpkListReissue> sealSpkToGrantees(const Sodium& sodium, const QList<SpkEscrowGrantee>& grantees,
                                        const SecretBytes& spk, std::int64_t spkVersion, std::int64_t nowMillis,
                                        const QHash<QString, SpkGrant>& previous) {
  if (grantees.size() > kMaxSpkEscrowGrantees) tooMany(grantees.size());
  QList<SpkListReissue> reissued;
  reissued.reserve(grantees.size());
  QSet<QString> seen;
  for (const SpkEscrowGrantee& grantee : grantees) {
    const QString deviceId = captureDeviceIdFromPubKey(sodium, grantee.granteeDevicePubKey);
    const QString slot = spkSlotKey(grantee.granteeUid, deviceId);
    if (seen.contains(slot)) duplicate(grantee);
    seen.insert(slot);
    QString grantId;
    std::int64_t createdAt = nowMillis;
    if (const auto held = previous.constFind(slot);
        held != previous.cend() && held->granteeDevicePubKey == grantee.granteeDevicePubKey) {
      grantId = held->grantId;
      createdAt = held->createdAtMillis;
    } else {
      grantId = newUid();
    }
    reissued.append({grantee, deviceId, grantSpk(sodium, createdAt, grantId, grantee.granteeDevicePubKey, spk,
                                                 spkVersion)});
  }
  return reissued;
}

QByteArray buildCaptureGrantAnchorMacMessage(std::int64_t anchorKeyVersion, const QString& documentUid,
                                             QByteArrayView granteeDevicePubKey, const QString& granteeUid,
                                             const QString& ownerUid, const QString& partitionId) {
  ByteWriter message(256);
  message.text(u"pennyvane/capture-grant-anchor/v1")
      .text(ownerUid)
      .text(documentUid)
      .text(partitionId)
      .text(granteeUid)
      .textUtf8(base64Std(granteeDevicePubKey))
      .decimal(anchorKeyVersion);
  return message.take();
}

QByteArray mintCaptureGrantAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                                     QByteArrayView granteeDevicePubKey, const QString& granteeUid,
                                     const SecretBytes& anchorKey, const QString& ownerUid,
                                     const QString& partitionId) {
  sealed_fields::requireKeySize("anchorKey.length", anchorKey.size());
  return sodium.authenticate(buildCaptureGrantAnchorMacMessage(anchorKeyVersion, documentUid, granteeDevicePubKey,
                                                               granteeUid, ownerUid, partitionId),
                             anchorKey.span());
}

bool verifyCaptureGrantAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                                 QByteArrayView granteeDevicePubKey, const QString& granteeUid,
                                 const SecretBytes& anchorKey, const QString& ownerUid, const QString& partitionId,
                                 QByteArrayView mac) {
  if (!macFits(anchorKey, mac)) return false;
  return sodium.verifyAuthentication(mac,
                                     buildCaptureGrantAnchorMacMessage(anchorKeyVersion, documentUid,
                                                                       granteeDevicePubKey, granteeUid, ownerUid,
                                                                       partitionId),
                                     anchorKey.span());
}

bool capturerEnrollmentCodeMatches(const Sodium& sodium, QByteArrayView enrollingDevicePubKey,
                                   const QString& typedWords) {
  if (static_cast<std::size_t>(enrollingDevicePubKey.size()) != Sodium::kBoxPublicKeyBytes) return false;
  QString expected;
  try {
    expected = deviceKeyFingerprint(sodium, enrollingDevicePubKey, FingerprintContext::capturer);
  } catch (const ArgumentError&) {
    return false;
  }
  return wordCodesMatch(expected, typedWords);
}

std::optional<SpkGrant> approveCapturerEnrollment(const Sodium& sodium, std::int64_t anchorKeyVersion,
                                                  const QByteArray& approvalMac, QByteArrayView enrollingDevicePubKey,
                                                  const QString& grantId, std::int64_t createdAtMillis,
                                                  const SecretBytes& spk, std::int64_t spkVersion,
                                                  const QString& typedWords) {
  if (!capturerEnrollmentCodeMatches(sodium, enrollingDevicePubKey, typedWords)) return std::nullopt;
  return grantSpk(sodium, createdAtMillis, grantId, enrollingDevicePubKey, spk, spkVersion, approvalMac,
                  anchorKeyVersion);
}

}  // namespace pv
