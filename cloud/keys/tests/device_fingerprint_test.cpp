#include <gtest/gtest.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <cstring>
#include <functional>
#include <string>

#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/words/bip39_words.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"

namespace pv {
namespace {

const Sodium& sodium() {
  static const Sodium instance(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
  return instance;
}

const unsigned char* u(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

// The fingerprint as the layout gives it, through a string of bits.
QString reference(const QByteArray& message, const char* label) {
  unsigned char contextKey[32];
  crypto_generichash(contextKey, 32, reinterpret_cast<const unsigned char*>(label), std::strlen(label), nullptr, 0);
  unsigned char digest[32];
  crypto_generichash(digest, 32, u(message), static_cast<unsigned long long>(message.size()), contextKey, 32);
  std::string bits;
  for (const unsigned char byte : digest) {
    for (int i = 7; i >= 0; --i) bits += ((byte >> i) & 1) ? '1' : '0';
  }
  QStringList words;
  for (std::size_t i = 0; i < 12; ++i) words << bip39EnglishWords()[std::stoi(bits.substr(11 * i, 11), nullptr, 2)];
  return words.join(QLatin1Char(' '));
}

QByteArray key(char fill) { return QByteArray(32, fill); }

QByteArray field(const QByteArray& bytes) {
  QByteArray out(4, '\0');
  out[3] = static_cast<char>(bytes.size());
  return out + bytes;
}

TEST(DeviceFingerprint, FollowsTheLayoutInEachContext) {
  const QByteArray box = key('\x11');
  const QByteArray sign = key('\x22');
  const QString twoKey = enrollmentKeysFingerprint(sodium(), box, sign);
  EXPECT_EQ(twoKey, reference(field(box) + field(sign), "pennyvane/fingerprint/two-key/v1"));
  EXPECT_EQ(twoKey.split(QLatin1Char(' ')).size(), 12);

  const QString escrow = escrowKeyFingerprint(sodium(), box, 12);
  EXPECT_EQ(escrow, reference(field(box) + field("12"), "pennyvane/fingerprint/escrow/v1"));

  const QString capturer = deviceKeyFingerprint(sodium(), box, FingerprintContext::capturer);
  EXPECT_EQ(capturer, reference(box, "pennyvane/fingerprint/capturer/v1"));

  // The same bytes give unrelated words in other contexts, the keys swapped
  // and another escrow version other words again.
  const QByteArray twoKeyMessage = field(box) + field(sign);
  EXPECT_NE(deviceKeyFingerprint(sodium(), twoKeyMessage, FingerprintContext::escrow), twoKey);
  EXPECT_NE(enrollmentKeysFingerprint(sodium(), sign, box), twoKey);
  EXPECT_NE(escrowKeyFingerprint(sodium(), box, 13), escrow);
}

TEST(DeviceFingerprint, RefusesKeysOfTheWrongSize) {
  struct Case {
    const char* field;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"boxPublicKey.length", [] { (void)enrollmentKeysFingerprint(sodium(), key(1).first(31), key(2)); }},
      {"signPublicKey.length", [] { (void)enrollmentKeysFingerprint(sodium(), key(1), key(2) + "x"); }},
      {"boxPublicKey.length", [] { (void)enrollmentKeysFingerprint(sodium(), QByteArray(), key(2)); }},
      {"escrowPublicKey.length", [] { (void)escrowKeyFingerprint(sodium(), QByteArray(64, 'e'), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.call();
      ADD_FAILURE() << "fingerprinted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), "must be exactly 32 bytes");
    }
  }
}

}  // namespace
}  // namespace pv
