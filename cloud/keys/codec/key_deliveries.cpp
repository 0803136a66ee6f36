#include "cloud/keys/codec/key_deliveries.h"

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "core/crypto/sodium_library.h"

namespace pv {

QByteArray sealCabinetKeyToDevice(const Sodium& sodium, const SecretBytes& cabinetKey,
                                  QByteArrayView receiverBoxPublicKey) {
  sealed_fields::requireKeySize("cabinetKey.length", cabinetKey.size());
  return sodium.sealBox(cabinetKey.view(), receiverBoxPublicKey);
}

QByteArray buildCabinetKeyProvenanceMessage(const QString& userUid, std::int64_t cabinetKeyVersion,
                                            QByteArrayView sealed) {
  ByteWriter message(128 + sealed.size() * 4 / 3);
  message.text(u"pennyvane/cabinet-key-provenance/v1")
      .text(userUid)
      .decimal(cabinetKeyVersion)
      .textUtf8(sealed.toByteArray().toBase64().toStdString());
  return message.take();
}

CabinetKeyProvenanceAttestation signCabinetKeyProvenance(const Sodium& sodium, const QString& userUid,
                                                         const SecretBytes& signSecretKey,
                                                         std::int64_t cabinetKeyVersion, QByteArrayView sealed) {
  return {sodium.signDetached(buildCabinetKeyProvenanceMessage(userUid, cabinetKeyVersion, sealed), signSecretKey)};
}

bool verifyCabinetKeyProvenance(const Sodium& sodium, const QString& userUid,
                                const CabinetKeyProvenanceAttestation& attestation, std::int64_t cabinetKeyVersion,
                                QByteArrayView sealed, QByteArrayView signerSignPublicKey) {
  if (static_cast<std::size_t>(signerSignPublicKey.size()) != Sodium::kSignPublicKeyBytes ||
      static_cast<std::size_t>(attestation.signature.size()) != Sodium::kSignatureBytes)
    return false;
  return sodium.verifyDetached(
      attestation.signature, buildCabinetKeyProvenanceMessage(userUid, cabinetKeyVersion, sealed), signerSignPublicKey);
}

QByteArray sealAnchorKeyToDevice(const Sodium& sodium, QByteArrayView receiverBoxPublicKey,
                                 const SecretBytes& anchorKey) {
  sealed_fields::requireKeySize("anchorKey.length", anchorKey.size());
  return sodium.sealBox(anchorKey.view(), receiverBoxPublicKey);
}

AnchorKeyProvenanceAttestation signAnchorKeyProvenance(const Sodium& sodium, const QString& userUid,
                                                       const SecretBytes& signSecretKey, std::int64_t anchorKeyVersion,
                                                       QByteArrayView sealed) {
  return {sodium.signDetached(buildAnchorKeyProvenanceMessage(userUid, anchorKeyVersion, sealed), signSecretKey)};
}

}  // namespace pv
