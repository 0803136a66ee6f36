#include "cloud/keys/codec/device_dek.h"

#include <QDebug>

#include <ostream>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "core/error.h"

namespace pv {

WrappedDek wrapDek(const Sodium& sodium, const SecretBytes& plaintext, QByteArrayView recipientBoxPublicKey) {
  return {kWrappedDekVersion, recipientBoxPublicKey.toByteArray(),
          sodium.sealBox(plaintext.view(), recipientBoxPublicKey)};
}

UnwrapDekResult unwrapDek(const Sodium& sodium, const SecretBytes& recipientBoxSecretKey, const WrappedDek& wrapped) {
  if (wrapped.version != kWrappedDekVersion)
    return DekUnwrapQuarantined{QStringLiteral("unknown wrapped-DEK version: ") + QString::number(wrapped.version)};
  try {
    return DekUnwrapped{sodium.openSealedBox(wrapped.sealed, wrapped.publicKey, recipientBoxSecretKey)};
  } catch (const Error& e) {
    return DekUnwrapQuarantined{QStringLiteral("seal open failed: ") + QString::fromUtf8(e.what())};
  }
}

WrappedDek wrapDekForEnrollment(const Sodium& sodium, const SecretBytes& dek, std::int64_t dekVersion,
                                const QString& receiverDeviceId, QByteArrayView receiverBoxPublicKey,
                                const QString& documentUid, const QString& userUid) {
  sealed_fields::requireKeySize("dek.length", dek.size());
  ByteWriter fields(96);
  fields.text(userUid).text(documentUid).text(receiverDeviceId).decimal(dekVersion);
  return wrapDek(sodium, sealed_fields::fieldsThenKey(fields.data(), dek), receiverBoxPublicKey);
}

std::optional<SecretBytes> unwrapDekForEnrollment(const Sodium& sodium, const SecretBytes& boxSecretKey,
                                                  std::int64_t expectedDekVersion, const QString& deviceId,
                                                  const QString& documentUid, const QString& userUid,
                                                  const WrappedDek& wrapped) {
  UnwrapDekResult result = unwrapDek(sodium, boxSecretKey, wrapped);
  auto* opened = std::get_if<DekUnwrapped>(&result);
  if (!opened) return std::nullopt;
  sealed_fields::Reader reader(opened->plaintext);
  const std::optional<QString> uid = reader.text();
  const std::optional<QString> document = uid ? reader.text() : std::nullopt;
  const std::optional<QString> device = document ? reader.text() : std::nullopt;
  const std::optional<QString> versionText = device ? reader.text() : std::nullopt;
  const std::optional<std::int64_t> version = versionText ? sealed_fields::parseDecimal(*versionText) : std::nullopt;
  const bool matches = version && reader.remaining() == Sodium::kKeyBytes && *uid == userUid &&
                       *document == documentUid && *device == deviceId && *version == expectedDekVersion;
  std::optional<SecretBytes> dek;
  if (matches) dek = reader.restAsSecret();
  opened->plaintext.wipe();
  return dek;
}

QByteArray buildDekProvenanceMessage(const QString& userUid, const QString& documentUid, const QString& targetDeviceId,
                                     const QString& approverDeviceId, std::int64_t dekVersion,
                                     const WrappedDek& wrapped) {
  ByteWriter message(192 + wrapped.sealed.size() * 4 / 3);
  message.text(u"pennyvane/dek-provenance/v2")
      .text(userUid)
      .text(documentUid)
      .text(targetDeviceId)
      .text(approverDeviceId)
      .decimal(dekVersion)
      .decimal(wrapped.version)
      .textUtf8(wrapped.sealed.toBase64().toStdString());
  return message.take();
}

DekProvenanceAttestation signDekProvenance(const Sodium& sodium, const QString& approverDeviceId,
                                           const SecretBytes& signSecretKey, std::int64_t dekVersion,
                                           const QString& documentUid, const QString& receiverDeviceId,
                                           const QString& userUid, const WrappedDek& wrapped) {
  const QByteArray message =
      buildDekProvenanceMessage(userUid, documentUid, receiverDeviceId, approverDeviceId, dekVersion, wrapped);
  return {approverDeviceId, sodium.signDetached(message, signSecretKey)};
}

bool verifyDekProvenance(const Sodium& sodium, const DekProvenanceAttestation& attestation, std::int64_t dekVersion,
                         const QString& documentUid, const QString& targetDeviceId,
                         QByteArrayView approverSignPublicKey, const QString& userUid, const WrappedDek& wrapped) {
  if (static_cast<std::size_t>(approverSignPublicKey.size()) != Sodium::kSignPublicKeyBytes ||
      static_cast<std::size_t>(attestation.signature.size()) != Sodium::kSignatureBytes)
    return false;
  return sodium.verifyDetached(
      attestation.signature,
      buildDekProvenanceMessage(userUid, documentUid, targetDeviceId, attestation.deviceId, dekVersion, wrapped),
      approverSignPublicKey);
}

void PrintTo(const DekUnwrapped& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("DekUnwrapped", value.plaintext.size());
}
QDebug operator<<(QDebug debug, const DekUnwrapped& value) {
  return debug << sealed_fields::keyResultText("DekUnwrapped", value.plaintext.size()).c_str();
}

}  // namespace pv
