#include "cloud/keys/codec/account_keys.h"

#include <QDebug>

#include <ostream>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "core/error.h"

namespace pv {
namespace {

using sealed_fields::Reader;

QByteArray base64Text(QByteArrayView bytes) { return bytes.toByteArray().toBase64(); }

QString sealOpenFailed(const Error& e) { return QStringLiteral("seal open failed: ") + QString::fromUtf8(e.what()); }

// The sealed box opened with `pair`, or the reason it did not open.
std::variant<SecretBytes, QString> openSealed(const Sodium& sodium, QByteArrayView sealed, const KeyPair& pair) {
  try {
    return sodium.openSealedBox(sealed, pair.publicKey, pair.secretKey);
  } catch (const Error& e) {
    return sealOpenFailed(e);
  }
}

QString trailingLength(const char* what, std::size_t length) {
  return QStringLiteral("unexpected trailing %1 length: %2").arg(QLatin1String(what)).arg(length);
}

const QString kUidMismatch = QStringLiteral("uid mismatch — context binding failed (F2)");
const QString kDocumentUidMismatch = QStringLiteral("documentUid mismatch — context binding failed (F2)");

}  // namespace

KeyPair generateAccountKeyPair(const Sodium& sodium) { return sodium.boxKeyPair(); }

QByteArray deriveAccountPublicKey(const Sodium& sodium, const SecretBytes& secretKey) {
  return sodium.boxPublicKeyOf(secretKey);
}

WrappedAccountPrivkey wrapAccountPrivkeyToDevice(const Sodium& sodium, std::uint32_t accountKeyVersion,
                                                 const SecretBytes& accountPrivkey, const QString& targetDeviceId,
                                                 QByteArrayView targetBoxPublicKey, const QString& userUid) {
  sealed_fields::requireKeySize("accountPrivkey.length", accountPrivkey.size());
  ByteWriter fields(64);
  fields.u32(accountKeyVersion).text(userUid).text(targetDeviceId);
  const SecretBytes plaintext = sealed_fields::fieldsThenKey(fields.data(), accountPrivkey);
  return {userUid, sodium.sealBox(plaintext.view(), targetBoxPublicKey)};
}

AccountPrivkeyUnwrapResult unwrapAccountPrivkeyFromDevice(const Sodium& sodium, const KeyPair& deviceBox,
                                                          const QString& deviceId, const QString& expectedUserUid,
                                                          QByteArrayView trustedEscrowPublicKey,
                                                          const WrappedAccountPrivkey& wrapped) {
  auto opened = openSealed(sodium, wrapped.sealed, deviceBox);
  if (auto* reason = std::get_if<QString>(&opened)) return AccountPrivkeyQuarantined{*reason};
  SecretBytes plaintext = std::move(std::get<SecretBytes>(opened));
  const auto quarantine = [&plaintext](QString reason) {
    plaintext.wipe();
    return AccountPrivkeyQuarantined{std::move(reason)};
  };
  Reader reader(plaintext);
  const std::optional<std::uint32_t> version = reader.u32();
  if (!version) return quarantine(QStringLiteral("truncated plaintext (version)"));
  const std::optional<QString> uid = reader.text();
  if (!uid) return quarantine(QStringLiteral("truncated or malformed plaintext (uid)"));
  const std::optional<QString> embeddedDeviceId = reader.text();
  if (!embeddedDeviceId) return quarantine(QStringLiteral("truncated or malformed plaintext (deviceId)"));
  if (reader.remaining() != Sodium::kKeyBytes) return quarantine(trailingLength("accountPrivkey", reader.remaining()));
  if (*uid != expectedUserUid) return quarantine(kUidMismatch);
  if (*embeddedDeviceId != deviceId)
    return quarantine(QStringLiteral("deviceId mismatch — context binding failed (F2, possible relocation)"));
  SecretBytes privateKey = reader.restAsSecret();
  plaintext.wipe();
  QByteArray derived;
  try {
    derived = sodium.boxPublicKeyOf(privateKey);
  } catch (const Error&) {
    derived.clear();
  }
  if (derived.size() != trustedEscrowPublicKey.size() || derived != trustedEscrowPublicKey.toByteArray()) {
    privateKey.wipe();
    return AccountPrivkeyQuarantined{QStringLiteral(
        "derived public key does not match the OOB-trusted escrowPublicKey — possible key substitution (F1)")};
  }
  return AccountPrivkeyUnwrapped{std::move(privateKey), *version};
}

QByteArray buildAccountPrivkeyProvenanceMessage(const AccountPrivkeyProvenance& p) {
  ByteWriter message(256 + p.sealed.size() * 4 / 3);
  message.text(u"pennyvane/account-privkey-provenance/v1")
      .text(p.userUid)
      .text(p.targetDeviceId)
      .text(p.approverDeviceId)
      .decimal(p.accountKeyVersion)
      .textUtf8(base64Text(p.escrowPublicKey).toStdString())
      .textUtf8(base64Text(p.targetBoxPublicKey).toStdString())
      .textUtf8(base64Text(p.targetSignPublicKey).toStdString())
      .textUtf8(base64Text(p.sealed).toStdString());
  return message.take();
}

QByteArray signAccountPrivkeyProvenance(const Sodium& sodium, const AccountPrivkeyProvenance& provenance,
                                        const SecretBytes& approverSignSecretKey) {
  return sodium.signDetached(buildAccountPrivkeyProvenanceMessage(provenance), approverSignSecretKey);
}

bool verifyAccountPrivkeyProvenance(const Sodium& sodium, const AccountPrivkeyProvenance& provenance,
                                    const std::optional<QString>& signatureBase64,
                                    QByteArrayView approverSignPublicKey) {
  if (!signatureBase64 || signatureBase64->isEmpty()) return false;
  if (static_cast<std::size_t>(approverSignPublicKey.size()) != Sodium::kSignPublicKeyBytes) return false;
  const auto decoded =
      QByteArray::fromBase64Encoding(signatureBase64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || static_cast<std::size_t>(decoded.decoded.size()) != Sodium::kSignatureBytes) return false;
  return sodium.verifyDetached(decoded.decoded, buildAccountPrivkeyProvenanceMessage(provenance),
                               approverSignPublicKey);
}

AccountPrivkeyDeliveryResult openAccountPrivkeyDelivery(const Sodium& sodium, QByteArrayView escrowPublicKey,
                                                        std::uint32_t requestedAccountKeyVersion,
                                                        const std::optional<QString>& candidateApproverDeviceId,
                                                        const std::optional<QByteArray>& candidateApproverSignPublicKey,
                                                        AccountPrivkeyDeliveryMode mode,
                                                        const AccountPrivkeyRecipient& self, const QString& userUid,
                                                        const FetchedAccountPrivkeyWrap& wrap) {
  const bool reclaim = mode == AccountPrivkeyDeliveryMode::reclaim;
  const std::optional<QString> approverId = reclaim ? std::optional<QString>(self.deviceId) : candidateApproverDeviceId;
  const std::optional<QByteArray> approverKey =
      reclaim ? std::optional<QByteArray>(self.signPublicKey) : candidateApproverSignPublicKey;
  if (!approverId || approverId->isEmpty() || !approverKey) return AccountPrivkeyDeliveryQuarantined{};
  if (!reclaim && *approverId == self.deviceId) return AccountPrivkeyDeliveryQuarantined{};
  if (!wrap.approverDeviceId || wrap.approverDeviceId->isEmpty()) return AccountPrivkeyDeliveryQuarantined{};
  if (*wrap.approverDeviceId != *approverId) return AccountPrivkeyApproverMismatch{*wrap.approverDeviceId};
  try {
    const AccountPrivkeyProvenance provenance{userUid,
                                              self.deviceId,
                                              *approverId,
                                              requestedAccountKeyVersion,
                                              escrowPublicKey.toByteArray(),
                                              self.box.publicKey,
                                              self.signPublicKey,
                                              wrap.sealed};
    if (!verifyAccountPrivkeyProvenance(sodium, provenance, wrap.provenanceSignature, *approverKey))
      return AccountPrivkeyDeliveryQuarantined{};
    AccountPrivkeyUnwrapResult unwrapped = unwrapAccountPrivkeyFromDevice(sodium, self.box, self.deviceId, userUid,
                                                                          escrowPublicKey, {userUid, wrap.sealed});
    auto* opened = std::get_if<AccountPrivkeyUnwrapped>(&unwrapped);
    if (!opened) return AccountPrivkeyDeliveryQuarantined{};
    if (opened->accountKeyVersion != requestedAccountKeyVersion) {
      opened->privateKey.wipe();
      return AccountPrivkeyDeliveryQuarantined{};
    }
    return AccountPrivkeyDelivered{std::move(opened->privateKey), opened->accountKeyVersion};
  } catch (const std::exception&) {
    return AccountPrivkeyDeliveryQuarantined{};
  }
}

QByteArray buildRotationAttestationMessage(const QString& userUid, std::uint32_t accountKeyVersion,
                                           QByteArrayView accountPublicKey, const QString& signerDeviceId) {
  ByteWriter message(160);
  message.text(u"pennyvane/rotation-attestation/v1")
      .text(userUid)
      .decimal(accountKeyVersion)
      .textUtf8(base64Text(accountPublicKey).toStdString())
      .text(signerDeviceId);
  return message.take();
}

RotationAttestation signRotationAttestation(const Sodium& sodium, const QString& userUid,
                                            std::uint32_t accountKeyVersion, QByteArrayView accountPublicKey,
                                            const QString& signerDeviceId, const SecretBytes& signerSignSecretKey) {
  QByteArray signature =
      sodium.signDetached(buildRotationAttestationMessage(userUid, accountKeyVersion, accountPublicKey, signerDeviceId),
                          signerSignSecretKey);
  return {userUid, accountPublicKey.toByteArray(), accountKeyVersion, signerDeviceId, std::move(signature)};
}

RotationAttestationResult verifyRotationAttestation(const Sodium& sodium, const RotationAttestation& attestation,
                                                    const QString& expectedUserUid,
                                                    const QHash<QString, QByteArray>& trustedSignKeys) {
  if (attestation.userUid != expectedUserUid)
    return RotationAttestationRejected{RotationAttestationRejection::wrongAccount};
  const auto signer = trustedSignKeys.constFind(attestation.signerDeviceId);
  if (signer == trustedSignKeys.constEnd())
    return RotationAttestationRejected{RotationAttestationRejection::signerNotTrusted};
  const bool sizesRight = static_cast<std::size_t>(signer->size()) == Sodium::kSignPublicKeyBytes &&
                          static_cast<std::size_t>(attestation.signature.size()) == Sodium::kSignatureBytes;
  if (sizesRight &&
      sodium.verifyDetached(attestation.signature,
                            buildRotationAttestationMessage(attestation.userUid, attestation.accountKeyVersion,
                                                            attestation.accountPublicKey, attestation.signerDeviceId),
                            *signer))
    return RotationAttestationVerified{};
  return RotationAttestationRejected{RotationAttestationRejection::badSignature};
}

AccountDekEscrow wrapDekToAccount(const Sodium& sodium, const SecretBytes& dek, const QString& documentUid,
                                  QByteArrayView accountPublicKey, const QString& userUid) {
  sealed_fields::requireKeySize("dek.length", dek.size());
  ByteWriter fields(64);
  fields.text(userUid).text(documentUid).decimal(1);
  const SecretBytes plaintext = sealed_fields::fieldsThenKey(fields.data(), dek);
  return {userUid, sodium.sealBox(plaintext.view(), accountPublicKey)};
}

AccountDekUnwrapResult unwrapDekFromAccount(const Sodium& sodium, const KeyPair& account,
                                            const AccountDekEscrow& escrow, std::int64_t expectedDekVersion,
                                            const QString& expectedDocumentUid, const QString& expectedUserUid) {
  auto opened = openSealed(sodium, escrow.sealed, account);
  if (auto* reason = std::get_if<QString>(&opened)) return AccountDekQuarantined{*reason};
  SecretBytes plaintext = std::move(std::get<SecretBytes>(opened));
  const auto quarantine = [&plaintext](QString reason) {
    plaintext.wipe();
    return AccountDekQuarantined{std::move(reason)};
  };
  Reader reader(plaintext);
  const std::optional<QString> uid = reader.text();
  if (!uid) return quarantine(QStringLiteral("truncated or malformed plaintext (uid)"));
  const std::optional<QString> documentUid = reader.text();
  if (!documentUid) return quarantine(QStringLiteral("truncated or malformed plaintext (documentUid)"));
  const std::optional<QString> versionText = reader.text();
  if (!versionText) return quarantine(QStringLiteral("truncated plaintext (dekVersion)"));
  const std::optional<std::int64_t> version = sealed_fields::parseDecimal(*versionText);
  if (!version) return quarantine(QStringLiteral("malformed dekVersion"));
  if (reader.remaining() != Sodium::kKeyBytes) return quarantine(trailingLength("DEK", reader.remaining()));
  if (*uid != expectedUserUid) return quarantine(kUidMismatch);
  if (*documentUid != expectedDocumentUid) return quarantine(kDocumentUidMismatch);
  if (*version != expectedDekVersion)
    return quarantine(
        QStringLiteral("dekVersion mismatch — embedded version does not match the path-derived "
                       "version this escrow doc was fetched at"));
  AccountDekUnwrapped result{reader.restAsSecret(), *version};
  plaintext.wipe();
  return result;
}

QByteArray buildDekEscrowAnchorMacMessage(const QString& userUid, const QString& documentUid, std::int64_t dekVersion,
                                          std::int64_t anchorKeyVersion, QByteArrayView sealedEscrow) {
  ByteWriter message(192 + sealedEscrow.size() * 4 / 3);
  message.text(u"pennyvane/dek-escrow-anchor/v1")
      .text(userUid)
      .text(documentUid)
      .decimal(dekVersion)
      .decimal(anchorKeyVersion)
      .textUtf8(base64Text(sealedEscrow).toStdString());
  return message.take();
}

QByteArray mintDekEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion, const QString& documentUid,
                                  const SecretBytes& anchorKey, QByteArrayView sealedEscrow, const QString& userUid) {
  sealed_fields::requireKeySize("anchorKey.length", anchorKey.size());
  return sodium.authenticate(buildDekEscrowAnchorMacMessage(userUid, documentUid, 1, anchorKeyVersion, sealedEscrow),
                             anchorKey.span());
}

bool verifyDekEscrowAnchorMac(const Sodium& sodium, std::int64_t anchorKeyVersion, std::int64_t dekVersion,
                              const QString& documentUid, const SecretBytes& anchorKey, QByteArrayView mac,
                              QByteArrayView sealedEscrow, const QString& userUid) {
  if (anchorKey.size() != Sodium::kAuthKeyBytes || static_cast<std::size_t>(mac.size()) != Sodium::kAuthBytes)
    return false;
  return sodium.verifyAuthentication(
      mac, buildDekEscrowAnchorMacMessage(userUid, documentUid, dekVersion, anchorKeyVersion, sealedEscrow),
      anchorKey.span());
}

SpkAccountEscrow wrapSpkToAccount(const Sodium& sodium, const QString& documentUid, QByteArrayView accountPublicKey,
                                  const QString& partitionId, const SecretBytes& spk, std::int64_t spkVersion,
                                  const QString& userUid) {
  sealed_fields::requireKeySize("spk.length", spk.size());
  ByteWriter fields(96);
  fields.text(userUid).text(documentUid).text(partitionId).decimal(spkVersion);
  const SecretBytes plaintext = sealed_fields::fieldsThenKey(fields.data(), spk);
  return {userUid, documentUid, partitionId, spkVersion, sodium.sealBox(plaintext.view(), accountPublicKey)};
}

SpkAccountUnwrapResult unwrapSpkFromAccount(const Sodium& sodium, const KeyPair& account,
                                            const SpkAccountEscrow& escrow, const QString& expectedDocumentUid,
                                            const QString& expectedPartitionId, std::int64_t expectedSpkVersion,
                                            const QString& expectedUserUid) {
  auto opened = openSealed(sodium, escrow.sealed, account);
  if (auto* reason = std::get_if<QString>(&opened)) return SpkAccountQuarantined{*reason};
  SecretBytes plaintext = std::move(std::get<SecretBytes>(opened));
  const auto quarantine = [&plaintext](QString reason) {
    plaintext.wipe();
    return SpkAccountQuarantined{std::move(reason)};
  };
  Reader reader(plaintext);
  const std::optional<QString> uid = reader.text();
  if (!uid) return quarantine(QStringLiteral("truncated or malformed plaintext (uid)"));
  const std::optional<QString> documentUid = reader.text();
  if (!documentUid) return quarantine(QStringLiteral("truncated or malformed plaintext (documentUid)"));
  const std::optional<QString> partitionId = reader.text();
  if (!partitionId) return quarantine(QStringLiteral("truncated or malformed plaintext (partitionId)"));
  const std::optional<QString> versionText = reader.text();
  if (!versionText) return quarantine(QStringLiteral("truncated plaintext (spkVersion)"));
  const std::optional<std::int64_t> version = sealed_fields::parseDecimal(*versionText);
  if (!version) return quarantine(QStringLiteral("malformed spkVersion"));
  if (reader.remaining() != Sodium::kKeyBytes) return quarantine(trailingLength("SPK", reader.remaining()));
  if (*uid != expectedUserUid) return quarantine(kUidMismatch);
  if (*documentUid != expectedDocumentUid) return quarantine(kDocumentUidMismatch);
  if (*partitionId != expectedPartitionId)
    return quarantine(QStringLiteral("partitionId mismatch — context binding failed (F2)"));
  if (*version != expectedSpkVersion)
    return quarantine(
        QStringLiteral("spkVersion mismatch — embedded version does not match the path-derived "
                       "version this escrow doc was fetched at"));
  SpkAccountUnwrapped result{reader.restAsSecret()};
  plaintext.wipe();
  return result;
}

void PrintTo(const AccountPrivkeyUnwrapped& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("AccountPrivkeyUnwrapped", value.privateKey.size());
}
void PrintTo(const AccountPrivkeyDelivered& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("AccountPrivkeyDelivered", value.privateKey.size());
}
void PrintTo(const AccountDekUnwrapped& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("AccountDekUnwrapped", value.dek.size());
}
void PrintTo(const SpkAccountUnwrapped& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("SpkAccountUnwrapped", value.spk.size());
}
QDebug operator<<(QDebug debug, const AccountPrivkeyUnwrapped& value) {
  return debug << sealed_fields::keyResultText("AccountPrivkeyUnwrapped", value.privateKey.size()).c_str();
}
QDebug operator<<(QDebug debug, const AccountPrivkeyDelivered& value) {
  return debug << sealed_fields::keyResultText("AccountPrivkeyDelivered", value.privateKey.size()).c_str();
}
QDebug operator<<(QDebug debug, const AccountDekUnwrapped& value) {
  return debug << sealed_fields::keyResultText("AccountDekUnwrapped", value.dek.size()).c_str();
}
QDebug operator<<(QDebug debug, const SpkAccountUnwrapped& value) {
  return debug << sealed_fields::keyResultText("SpkAccountUnwrapped", value.spk.size()).c_str();
}

}  // namespace pv
