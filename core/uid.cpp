#include "core/uid.h"

#include <sodium.h>

#include <array>

#include "core/internal/lower_hex.h"

namespace pv {

using internal::lowerHex;

SecureRandom::~SecureRandom() = default;

SodiumSecureRandom::SodiumSecureRandom() {
  // sodium_init is idempotent and thread-safe; 1 means it already ran.
  if (sodium_init() < 0) throw Error("libsodium could not be initialised");
}

void SodiumSecureRandom::fill(std::span<unsigned char> bytes) const {
  randombytes_buf(bytes.data(), bytes.size());
}

QString newUid() { return newUid(SodiumSecureRandom()); }

QString newUid(const SecureRandom& random) {
  std::array<unsigned char, 16> bytes{};
  random.fill(bytes);
  return lowerHex(bytes);
}

QString derivedUid(const QString& prefix, const QStringList& parts) {
  const QChar nul(u'\0');
  if (prefix.contains(nul))
    throw ArgumentValueError("parts", "must not contain a NUL", prefix.toStdString());
  for (const QString& part : parts) {
    if (part.contains(nul))
      throw ArgumentValueError("parts", "must not contain a NUL", part.toStdString());
  }
  QString joined = prefix;
  for (const QString& part : parts) {
    joined += nul;
    joined += part;
  }
  const QByteArray utf8 = joined.toUtf8();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                     static_cast<unsigned long long>(utf8.size()));
  return lowerHex(std::span(digest).first(16));
}

}  // namespace pv
