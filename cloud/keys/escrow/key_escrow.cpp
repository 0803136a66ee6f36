#include "cloud/keys/escrow/key_escrow.h"

#include <limits>
#include <optional>
#include <span>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv {
namespace {

constexpr std::size_t kRecoveryCodeBytes = 32;
constexpr std::size_t kEscrowedKeyBytes = 32;
constexpr std::size_t kSaltBytes = 16;
constexpr std::uint64_t kOpsLimit = 4;
constexpr std::size_t kMemLimitBytes = 536870912;  // 512 MiB
constexpr char kMacContext[] = "pv-key-escrow-mac.v1";

std::span<const unsigned char> bytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

QByteArray randomBytes(const Sodium& sodium, std::size_t count) {
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  sodium.randomBytes({reinterpret_cast<unsigned char*>(bytes.data()), count});
  return bytes;
}

// The wrap's associated data, or none when the blob's integers do not fit
// their fields (no minted blob has such values, so its MAC cannot hold).
std::optional<QByteArray> wrapAad(std::int64_t kdfParamsVersion, std::int64_t keyVersion, KeyEscrowPurpose purpose,
                                  const QByteArray& salt) {
  if (kdfParamsVersion < 0 || kdfParamsVersion > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  if (keyVersion < 0 || keyVersion > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  ByteWriter aad(64);
  aad.u16(kKeyEscrowBlobVersion)
      .u16(static_cast<std::uint16_t>(kdfParamsVersion))
      .u32(static_cast<std::uint32_t>(keyVersion))
      .text(keyEscrowPurposeLabel(purpose))
      .bytes(salt);
  return aad.take();
}

QByteArray macMessage(const QByteArray& aad, const QByteArray& wrapped) {
  ByteWriter message(aad.size() + wrapped.size() + 4);
  message.raw(aad).bytes(wrapped);
  return message.take();
}

SecretBytes macKey(const Sodium& sodium, const SecretBytes& recoveryCode, const QByteArray& salt,
                   KeyEscrowPurpose purpose) {
  ByteWriter message(64);
  message.textUtf8(kMacContext).bytes(salt).text(keyEscrowPurposeLabel(purpose));
  SecretBytes key(Sodium::kAuthKeyBytes);
  sodium.blake2bInto(key.span(), message.data(), recoveryCode.span());
  return key;
}

SecretBytes keyEncryptionKey(const Sodium& sodium, const SecretBytes& recoveryCode, const QByteArray& salt) {
  SecretBytes key(Sodium::kKeyBytes);
  sodium.argon2id(key.span(), recoveryCode.view(), bytesOf(salt), kOpsLimit, kMemLimitBytes);
  return key;
}

KeyEscrowQuarantined quarantined(std::string reason) { return {QString::fromStdString(reason)}; }

}  // namespace

QStringView keyEscrowPurposeLabel(KeyEscrowPurpose purpose) {
  switch (purpose) {
    case KeyEscrowPurpose::accountPrivkey:
      return u"accountPrivkey";
    case KeyEscrowPurpose::anchor:
      return u"anchor";
    case KeyEscrowPurpose::cabinet:
      return u"cabinet";
  }
  return u"";
}

KeyEscrowBlob mintKeyEscrowBlob(const Sodium& sodium, const SecretBytes& key, std::uint32_t keyVersion,
                                KeyEscrowPurpose purpose, const SecretBytes& recoveryCode) {
  if (recoveryCode.size() != kRecoveryCodeBytes)
    throw ArgumentValueError("recoveryCode", "must be exactly 32 bytes (the \u00a72 machine-generated code)",
                             std::to_string(recoveryCode.size()));
  if (key.size() != kEscrowedKeyBytes)
    throw ArgumentValueError("key", "must be exactly 32 bytes", std::to_string(key.size()));

  KeyEscrowBlob blob;
  blob.keyVersion = keyVersion;
  blob.salt = randomBytes(sodium, kSaltBytes);
  const QByteArray aad = *wrapAad(blob.kdfParamsVersion, blob.keyVersion, purpose, blob.salt);
  {
    const SecretBytes kek = keyEncryptionKey(sodium, recoveryCode, blob.salt);
    const QByteArray nonce = randomBytes(sodium, Sodium::kNonceBytes);
    blob.wrapped = nonce + sodium.sealXChaCha20Poly1305(key.view(), aad, bytesOf(nonce), kek.span());
  }
  const SecretBytes mac = macKey(sodium, recoveryCode, blob.salt, purpose);
  blob.mac = sodium.authenticate(macMessage(aad, blob.wrapped), mac.span());
  return blob;
}

KeyEscrowRestoreResult restoreKeyFromEscrow(const Sodium& sodium, const KeyEscrowBlob& blob,
                                            KeyEscrowPurpose purpose, const SecretBytes& recoveryCode) {
  if (recoveryCode.size() != kRecoveryCodeBytes) return quarantined("recovery code has the wrong length");
  if (blob.v != kKeyEscrowBlobVersion) return quarantined("unknown escrow blob version: " + std::to_string(blob.v));

  const std::optional<QByteArray> aad = wrapAad(blob.kdfParamsVersion, blob.keyVersion, purpose, blob.salt);
  bool macHolds = false;
  if (aad) {
    const SecretBytes mac = macKey(sodium, recoveryCode, blob.salt, purpose);
    macHolds = sodium.verifyAuthentication(blob.mac, macMessage(*aad, blob.wrapped), mac.span());
  }
  if (!macHolds) return quarantined("MAC verification failed (rejected before any KDF work)");
  if (blob.kdfParamsVersion != kKeyEscrowKdfParamsVersion)
    return quarantined("unknown/unsupported Argon2id params version: " + std::to_string(blob.kdfParamsVersion));
  // Only a holder of the code can MAC these; they are still refused before
  // the derivation rather than handed to it.
  if (static_cast<std::size_t>(blob.salt.size()) != kSaltBytes) return quarantined("salt is not 16 bytes");
  if (static_cast<std::size_t>(blob.wrapped.size()) <= Sodium::kNonceBytes)
    return quarantined("wrapped payload too short");

  const SecretBytes kek = keyEncryptionKey(sodium, recoveryCode, blob.salt);
  const QByteArrayView wrapped(blob.wrapped);
  SecretBytes key;
  try {
    key = sodium.openXChaCha20Poly1305(wrapped.sliced(Sodium::kNonceBytes), *aad,
                                       bytesOf(blob.wrapped).first(Sodium::kNonceBytes), kek.span());
  } catch (const DecryptionFailedException& e) {
    return quarantined(std::string("AEAD verification failed: ") + e.what());
  }
  if (key.size() != kEscrowedKeyBytes) return quarantined("unwrapped key is not 32 bytes");
  return KeyEscrowRestored{std::move(key), blob.keyVersion};
}

}  // namespace pv
