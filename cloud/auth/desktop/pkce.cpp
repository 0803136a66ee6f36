#include "cloud/auth/desktop/pkce.h"

#include <QCryptographicHash>

#include <array>

#include "core/uid.h"

namespace pv {
namespace {

constexpr int kAlphabetSize = sizeof(kVerifierAlphabet) - 1;
// The largest multiple of the alphabet's size that a byte reaches: bytes
// from here on would favour the first characters.
constexpr int kAcceptedBelow = 256 / kAlphabetSize * kAlphabetSize;
static_assert(kAlphabetSize == 66 && kAcceptedBelow == 198);

}  // namespace

QString base64UrlUnpadded(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newVerifier(const SecureRandom& random) {
  QString verifier;
  verifier.reserve(kVerifierLength);
  while (verifier.size() < kVerifierLength) {
    std::array<unsigned char, 1> byte{};
    random.fill(byte);
    if (byte[0] >= kAcceptedBelow) continue;
    verifier.append(QLatin1Char(kVerifierAlphabet[byte[0] % kAlphabetSize]));
  }
  return verifier;
}

QString newState(const SecureRandom& random) {
  std::array<unsigned char, 16> bytes{};
  random.fill(bytes);
  return base64UrlUnpadded(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

QString s256Challenge(const QString& verifier) {
  return base64UrlUnpadded(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

}  // namespace pv
