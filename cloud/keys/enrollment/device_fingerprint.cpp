#include "cloud/keys/enrollment/device_fingerprint.h"

#include <QStringList>

#include <array>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/words/bip39_words.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv {
namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr int kWords = 12;
constexpr int kBitsPerWord = 11;
constexpr qsizetype kPublicKeyBytes = 32;

void requirePublicKey(const char* field, QByteArrayView key) {
  if (key.size() != kPublicKeyBytes)
    throw ArgumentValueError(field, "must be exactly 32 bytes", std::to_string(key.size()));
}

}  // namespace

QStringView fingerprintContextLabel(FingerprintContext context) {
  switch (context) {
    case FingerprintContext::twoKeyEnrollment:
      return u"pennyvane/fingerprint/two-key/v1";
    case FingerprintContext::escrow:
      return u"pennyvane/fingerprint/escrow/v1";
    case FingerprintContext::capturer:
      return u"pennyvane/fingerprint/capturer/v1";
  }
  return u"";
}

QString deviceKeyFingerprint(const Sodium& sodium, QByteArrayView message, FingerprintContext context) {
  SecretBytes contextKey(kDigestBytes);
  sodium.blake2bInto(contextKey.span(), fingerprintContextLabel(context).toUtf8());
  std::array<unsigned char, kDigestBytes> digest{};
  sodium.blake2bInto(digest, message, contextKey.span());

  const QStringList& words = bip39EnglishWords();
  QString fingerprint;
  fingerprint.reserve(kWords * 9);
  // Word i is the 11 bits from bit 11i of the digest, most significant first.
  for (int i = 0; i < kWords; ++i) {
    unsigned index = 0;
    for (int bit = i * kBitsPerWord; bit < (i + 1) * kBitsPerWord; ++bit) {
      index = (index << 1) | ((digest[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1U);
    }
    if (i > 0) fingerprint += QLatin1Char(' ');
    fingerprint += words[static_cast<qsizetype>(index)];
  }
  return fingerprint;
}

QString enrollmentKeysFingerprint(const Sodium& sodium, QByteArrayView boxPublicKey, QByteArrayView signPublicKey) {
  requirePublicKey("boxPublicKey.length", boxPublicKey);
  requirePublicKey("signPublicKey.length", signPublicKey);
  ByteWriter message(2 * (4 + kPublicKeyBytes));
  message.bytes(boxPublicKey).bytes(signPublicKey);
  return deviceKeyFingerprint(sodium, message.data(), FingerprintContext::twoKeyEnrollment);
}

QString escrowKeyFingerprint(const Sodium& sodium, QByteArrayView escrowPublicKey, std::int64_t accountKeyVersion) {
  requirePublicKey("escrowPublicKey.length", escrowPublicKey);
  ByteWriter message(64);
  message.bytes(escrowPublicKey).decimal(accountKeyVersion);
  return deviceKeyFingerprint(sodium, message.data(), FingerprintContext::escrow);
}

}  // namespace pv
