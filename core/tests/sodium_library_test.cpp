#include <gtest/gtest.h>
#include <sodium.h>

#include <QByteArray>
#include <memory>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"

namespace pv {
namespace {

Sodium countingSodium() {
  return Sodium(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

std::span<const unsigned char> spanOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

const QByteArray kMessage = "pennyvane";

TEST(SodiumSealedBox, InteroperatesWithLibsodiumBothWays) {
  const Sodium sodium = countingSodium();
  const KeyPair recipient = sodium.boxKeyPair();
  ASSERT_EQ(recipient.publicKey.size(), 32);

  const QByteArray ours = sodium.sealBox(kMessage, recipient.publicKey);
  ASSERT_EQ(ours.size(), kMessage.size() + 48);
  QByteArray opened(kMessage.size(), '\0');
  ASSERT_EQ(crypto_box_seal_open(reinterpret_cast<unsigned char*>(opened.data()), spanOf(ours).data(),
                                 static_cast<unsigned long long>(ours.size()), spanOf(recipient.publicKey).data(),
                                 recipient.secretKey.data()),
            0);
  EXPECT_EQ(opened, kMessage);

  QByteArray theirs(kMessage.size() + 48, '\0');
  crypto_box_seal(reinterpret_cast<unsigned char*>(theirs.data()), spanOf(kMessage).data(),
                  static_cast<unsigned long long>(kMessage.size()), spanOf(recipient.publicKey).data());
  EXPECT_TRUE(sodium.openSealedBox(theirs, recipient.publicKey, recipient.secretKey).equals(kMessage));
}

TEST(SodiumSealedBox, DrawsItsKeysFromTheInjectedSource) {
  const Sodium first = countingSodium();
  const Sodium second = countingSodium();
  const KeyPair a = first.boxKeyPair();
  const KeyPair b = second.boxKeyPair();
  EXPECT_EQ(a.publicKey, b.publicKey);
  EXPECT_EQ(first.sealBox(kMessage, a.publicKey), second.sealBox(kMessage, b.publicKey));
  EXPECT_EQ(first.boxPublicKeyOf(a.secretKey), a.publicKey);
}

TEST(SodiumSealedBox, RefusesAlteredBoxesAndWrongSizes) {
  const Sodium sodium = countingSodium();
  const KeyPair recipient = sodium.boxKeyPair();
  const KeyPair other = sodium.boxKeyPair();
  const QByteArray sealed = sodium.sealBox(kMessage, recipient.publicKey);
  for (qsizetype i = 0; i < sealed.size(); i += 7) {
    QByteArray altered = sealed;
    altered[i] = static_cast<char>(altered[i] ^ 0x01);
    EXPECT_THROW((void)sodium.openSealedBox(altered, recipient.publicKey, recipient.secretKey),
                 DecryptionFailedException)
        << i;
  }
  EXPECT_THROW((void)sodium.openSealedBox(sealed, other.publicKey, other.secretKey), DecryptionFailedException);
  EXPECT_THROW((void)sodium.openSealedBox(sealed.left(47), recipient.publicKey, recipient.secretKey),
               DecryptionFailedException);
  EXPECT_TRUE(sodium.openSealedBox(sodium.sealBox({}, recipient.publicKey), recipient.publicKey, recipient.secretKey)
                  .empty());
  EXPECT_THROW((void)sodium.sealBox(kMessage, recipient.publicKey.left(31)), ArgumentValueError);
  EXPECT_THROW((void)sodium.openSealedBox(sealed, recipient.publicKey, SecretBytes(31)), ArgumentValueError);
}

// RFC 8032, section 7.1, tests 1 and 2.
TEST(SodiumSignatures, MatchTheEd25519TestVectors) {
  struct Case {
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  const Sodium sodium = countingSodium();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const KeyPair pair = sodium.signKeyPairFromSeed(SecretBytes::copyOf(hex(c.seed)));
    EXPECT_EQ(pair.publicKey, hex(c.publicKey));
    const QByteArray message = hex(c.message);
    const QByteArray signature = sodium.signDetached(message, pair.secretKey);
    EXPECT_EQ(signature, hex(c.signature));
    EXPECT_TRUE(sodium.verifyDetached(signature, message, pair.publicKey));
    EXPECT_FALSE(sodium.verifyDetached(signature, message + 'x', pair.publicKey));
    QByteArray altered = signature;
    altered[10] = static_cast<char>(altered[10] ^ 0x40);
    EXPECT_FALSE(sodium.verifyDetached(altered, message, pair.publicKey));
    EXPECT_FALSE(sodium.verifyDetached(signature.left(63), message, pair.publicKey));
  }
}

TEST(SodiumSignatures, TakeTheSeedFromTheInjectedSource) {
  const Sodium sodium = countingSodium();
  const KeyPair drawn = sodium.signKeyPair();
  QByteArray seed(32, '\0');
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<char>(i + 1);
  EXPECT_EQ(drawn.publicKey, sodium.signKeyPairFromSeed(SecretBytes::copyOf(seed)).publicKey);
  EXPECT_THROW((void)sodium.signDetached(kMessage, SecretBytes(32)), ArgumentValueError);
  EXPECT_THROW((void)sodium.verifyDetached(QByteArray(64, '\0'), kMessage, QByteArray(31, '\0')), ArgumentValueError);
}

TEST(SodiumHashes, Blake2bAndHmacSha512256MatchReferenceValues) {
  const Sodium sodium = countingSodium();
  EXPECT_EQ(sodium.blake2b(64, {}),
            hex("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"));
  EXPECT_EQ(sodium.blake2b(32, "abc"), hex("bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"));
  QByteArray key(32, '\0');
  for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(i);
  EXPECT_EQ(sodium.blake2b(16, kMessage, spanOf(key)), hex("b83ab7c2185185f85ad41bfe7d44e5c5"));
  EXPECT_THROW((void)sodium.blake2b(15, kMessage), ArgumentValueError);
  EXPECT_THROW((void)sodium.blake2b(65, kMessage), ArgumentValueError);
  EXPECT_THROW((void)sodium.blake2b(32, kMessage, spanOf(key.left(15))), ArgumentValueError);

  const QByteArray tag = sodium.authenticate(kMessage, spanOf(key));
  EXPECT_EQ(tag, hex("8abc69e114332b6bdb8e467d5973e4a9829c6c42fa5600372bd89c17dfabb2d8"));
  EXPECT_TRUE(sodium.verifyAuthentication(tag, kMessage, spanOf(key)));
  EXPECT_FALSE(sodium.verifyAuthentication(tag, kMessage + 'x', spanOf(key)));
  EXPECT_FALSE(sodium.verifyAuthentication(tag.left(31), kMessage, spanOf(key)));
  EXPECT_THROW((void)sodium.authenticate(kMessage, spanOf(key.left(31))), ArgumentValueError);
}

TEST(SodiumAead, SealsInPlaceAndOpensIntoEitherKindOfMemory) {
  const Sodium sodium = countingSodium();
  const QByteArray key(32, '\x11');
  const QByteArray nonce(24, '\x22');
  const QByteArray aad = "aad";
  const QByteArray sealed = sodium.sealXChaCha20Poly1305(kMessage, aad, spanOf(nonce), spanOf(key));
  QByteArray buffer = kMessage + QByteArray(16, '\0');
  sodium.sealXChaCha20Poly1305InPlace({reinterpret_cast<unsigned char*>(buffer.data()), 25}, aad, spanOf(nonce),
                                      spanOf(key));
  EXPECT_EQ(buffer, sealed);
  EXPECT_EQ(sodium.openXChaCha20Poly1305Bytes(sealed, aad, spanOf(nonce), spanOf(key)), kMessage);
  EXPECT_TRUE(sodium.openXChaCha20Poly1305(sealed, aad, spanOf(nonce), spanOf(key)).equals(kMessage));
  EXPECT_THROW((void)sodium.openXChaCha20Poly1305Bytes(sealed, "other", spanOf(nonce), spanOf(key)),
               DecryptionFailedException);
  EXPECT_THROW((void)sodium.openXChaCha20Poly1305Bytes(sealed.left(15), aad, spanOf(nonce), spanOf(key)),
               DecryptionFailedException);
  unsigned char tooShort[15] = {};
  EXPECT_THROW(sodium.sealXChaCha20Poly1305InPlace(tooShort, aad, spanOf(nonce), spanOf(key)), ArgumentValueError);
  const auto writable = [](QByteArray& bytes) {
    return std::span<unsigned char>(reinterpret_cast<unsigned char*>(bytes.data()),
                                    static_cast<std::size_t>(bytes.size()));
  };
  QByteArray opened = sealed;
  ASSERT_EQ(sodium.openXChaCha20Poly1305InPlace(writable(opened), aad, spanOf(nonce), spanOf(key)),
            static_cast<std::size_t>(kMessage.size()));
  EXPECT_EQ(opened.left(kMessage.size()), kMessage);
  QByteArray altered = sealed;
  altered[0] = static_cast<char>(altered[0] ^ 1);
  EXPECT_THROW((void)sodium.openXChaCha20Poly1305InPlace(writable(altered), aad, spanOf(nonce), spanOf(key)),
               DecryptionFailedException);
  EXPECT_THROW((void)sodium.openXChaCha20Poly1305InPlace(tooShort, aad, spanOf(nonce), spanOf(key)),
               DecryptionFailedException);
}

TEST(SecretBytesWipe, ZeroesTheBytesAndKeepsTheSize) {
  SecretBytes key = SecretBytes::copyOf(QByteArray(32, '\x5a'));
  key.wipe();
  EXPECT_EQ(key.size(), 32U);
  EXPECT_TRUE(key.equals(QByteArray(32, '\0')));
}

}  // namespace
}  // namespace pv
