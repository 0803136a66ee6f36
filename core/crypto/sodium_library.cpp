#include "core/crypto/sodium_library.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "core/uid.h"
#include "core/crypto/secret_bytes.h"

namespace pv {
namespace {

static_assert(Sodium::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(Sodium::kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(Sodium::kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(Sodium::kBoxPublicKeyBytes == crypto_box_PUBLICKEYBYTES);
static_assert(Sodium::kBoxSecretKeyBytes == crypto_box_SECRETKEYBYTES);
static_assert(Sodium::kSealOverheadBytes == crypto_box_SEALBYTES);
static_assert(Sodium::kSignSeedBytes == crypto_sign_SEEDBYTES);
static_assert(Sodium::kSignPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(Sodium::kSignSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(Sodium::kSignatureBytes == crypto_sign_BYTES);
static_assert(Sodium::kHashMinBytes == crypto_generichash_BYTES_MIN);
static_assert(Sodium::kHashMaxBytes == crypto_generichash_BYTES_MAX);
static_assert(Sodium::kHashMinBytes == crypto_generichash_KEYBYTES_MIN);
static_assert(Sodium::kHashMaxBytes == crypto_generichash_KEYBYTES_MAX);
static_assert(Sodium::kAuthKeyBytes == crypto_auth_KEYBYTES);
static_assert(Sodium::kAuthBytes == crypto_auth_BYTES);
static_assert(crypto_box_NONCEBYTES == 24 && crypto_box_MACBYTES == 16);

// An empty view may carry no pointer; the library reads none of it then,
// but some of its functions want one.
const unsigned char kNoByte = 0;

const unsigned char* bytesOf(QByteArrayView view) {
  return view.isEmpty() ? &kNoByte : reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* writableBytes(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

unsigned long long lengthOf(QByteArrayView view) { return static_cast<unsigned long long>(view.size()); }

void requireSize(const char* field, std::size_t size, std::size_t wanted) {
  if (size != wanted)
    throw ArgumentValueError(field, "must be exactly " + std::to_string(wanted) + " bytes", std::to_string(size));
}

void requireSizes(std::span<const unsigned char> nonce, std::span<const unsigned char> key) {
  if (nonce.size() != Sodium::kNonceBytes)
    throw ArgumentValueError("nonce.length", "must be exactly 24 bytes", std::to_string(nonce.size()));
  if (key.size() != Sodium::kKeyBytes)
    throw ArgumentValueError("key.length", "must be exactly 32 bytes", std::to_string(key.size()));
}

}  // namespace

DecryptionFailedException::DecryptionFailedException() : Error("authenticated decryption failed") {}

PasswordHash::~PasswordHash() = default;

void SodiumPasswordHash::argon2id(std::span<unsigned char> out, QByteArrayView secret,
                                  std::span<const unsigned char> salt, std::uint64_t opsLimit,
                                  std::size_t memLimitBytes) const {
  if (salt.size() != crypto_pwhash_SALTBYTES)
    throw ArgumentValueError("salt.length", "must be exactly 16 bytes", std::to_string(salt.size()));
  // An empty view may carry no pointer; the library reads none of it then.
  static const char kNothing = 0;
  const char* secretData = secret.isEmpty() ? &kNothing : secret.data();
  if (crypto_pwhash(out.data(), out.size(), secretData, static_cast<unsigned long long>(secret.size()), salt.data(),
                    opsLimit, memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw Error("Argon2id could not run (out of memory or limits out of range)");
  }
}

Sodium::Sodium(std::shared_ptr<const SecureRandom> random, std::shared_ptr<const PasswordHash> passwordHash)
    : random_(std::move(random)), passwordHash_(std::move(passwordHash)) {
  if (sodium_init() < 0) throw Error("libsodium could not be initialised");
  if (!random_ || !passwordHash_) throw ArgumentError("sodium", "needs a random source and a password hash");
}

void Sodium::randomBytes(std::span<unsigned char> out) const { random_->fill(out); }

void Sodium::argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                      std::uint64_t opsLimit, std::size_t memLimitBytes) const {
  passwordHash_->argon2id(out, secret, salt, opsLimit, memLimitBytes);
}

QByteArray Sodium::sealXChaCha20Poly1305(QByteArrayView plaintext, QByteArrayView associatedData,
                                         std::span<const unsigned char> nonce,
                                         std::span<const unsigned char> key) const {
  requireSizes(nonce, key);
  QByteArray sealed(plaintext.size() + static_cast<qsizetype>(kTagBytes), Qt::Uninitialized);
  unsigned long long sealedLength = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
                                             bytesOf(plaintext), static_cast<unsigned long long>(plaintext.size()),
                                             bytesOf(associatedData),
                                             static_cast<unsigned long long>(associatedData.size()), nullptr,
                                             nonce.data(), key.data());
  sealed.resize(static_cast<qsizetype>(sealedLength));
  return sealed;
}

void Sodium::sealXChaCha20Poly1305InPlace(std::span<unsigned char> buffer, QByteArrayView associatedData,
                                          std::span<const unsigned char> nonce,
                                          std::span<const unsigned char> key) const {
  requireSizes(nonce, key);
  if (buffer.size() < kTagBytes)
    throw ArgumentValueError("buffer.length", "must hold the 16-byte tag", std::to_string(buffer.size()));
  // The library allows the ciphertext to overwrite the plaintext it reads.
  const std::size_t plainLength = buffer.size() - kTagBytes;
  crypto_aead_xchacha20poly1305_ietf_encrypt(buffer.data(), nullptr, buffer.data(), plainLength,
                                             bytesOf(associatedData), lengthOf(associatedData), nullptr, nonce.data(),
                                             key.data());
}

SecretBytes Sodium::openXChaCha20Poly1305(QByteArrayView sealed, QByteArrayView associatedData,
                                          std::span<const unsigned char> nonce,
                                          std::span<const unsigned char> key) const {
  requireSizes(nonce, key);
  if (static_cast<std::size_t>(sealed.size()) < kTagBytes) throw DecryptionFailedException();
  SecretBytes plain(static_cast<std::size_t>(sealed.size()) - kTagBytes);
  // The library writes nothing for an empty plaintext, but wants a pointer.
  unsigned char scratch = 0;
  unsigned char* out = plain.empty() ? &scratch : plain.data();
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, &plainLength, nullptr, bytesOf(sealed),
                                                 static_cast<unsigned long long>(sealed.size()),
                                                 bytesOf(associatedData),
                                                 static_cast<unsigned long long>(associatedData.size()), nonce.data(),
                                                 key.data()) != 0) {
    throw DecryptionFailedException();
  }
  return plain;
}

std::size_t Sodium::openXChaCha20Poly1305InPlace(std::span<unsigned char> buffer, QByteArrayView associatedData,
                                                 std::span<const unsigned char> nonce,
                                                 std::span<const unsigned char> key) const {
  requireSizes(nonce, key);
  if (buffer.size() < kTagBytes) throw DecryptionFailedException();
  // The library allows the plaintext to overwrite the ciphertext it reads.
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(buffer.data(), &plainLength, nullptr, buffer.data(), buffer.size(),
                                                 bytesOf(associatedData), lengthOf(associatedData), nonce.data(),
                                                 key.data()) != 0) {
    throw DecryptionFailedException();
  }
  return static_cast<std::size_t>(plainLength);
}

QByteArray Sodium::openXChaCha20Poly1305Bytes(QByteArrayView sealed, QByteArrayView associatedData,
                                              std::span<const unsigned char> nonce,
                                              std::span<const unsigned char> key) const {
  requireSizes(nonce, key);
  if (static_cast<std::size_t>(sealed.size()) < kTagBytes) throw DecryptionFailedException();
  QByteArray plain(sealed.size() - static_cast<qsizetype>(kTagBytes), Qt::Uninitialized);
  unsigned char scratch = 0;
  unsigned char* out = plain.isEmpty() ? &scratch : writableBytes(plain);
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, &plainLength, nullptr, bytesOf(sealed), lengthOf(sealed),
                                                 bytesOf(associatedData), lengthOf(associatedData), nonce.data(),
                                                 key.data()) != 0) {
    throw DecryptionFailedException();
  }
  return plain;
}

KeyPair Sodium::boxKeyPair() const {
  SecretBytes secretKey(kBoxSecretKeyBytes);
  randomBytes(secretKey.span());
  QByteArray publicKey = boxPublicKeyOf(secretKey);
  return {std::move(publicKey), std::move(secretKey)};
}

QByteArray Sodium::boxPublicKeyOf(const SecretBytes& secretKey) const {
  requireSize("secretKey.length", secretKey.size(), kBoxSecretKeyBytes);
  QByteArray publicKey(static_cast<qsizetype>(kBoxPublicKeyBytes), Qt::Uninitialized);
  if (crypto_scalarmult_base(writableBytes(publicKey), secretKey.data()) != 0)
    throw Error("the box public key could not be derived");
  return publicKey;
}

QByteArray Sodium::sealBox(QByteArrayView plaintext, QByteArrayView recipientPublicKey) const {
  requireSize("recipientPublicKey.length", static_cast<std::size_t>(recipientPublicKey.size()),
              kBoxPublicKeyBytes);
  // crypto_box_seal itself would draw the ephemeral key from libsodium's
  // own source; built here from its parts, the key comes from ours.
  const KeyPair ephemeral = boxKeyPair();
  unsigned char nonce[crypto_box_NONCEBYTES];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof nonce);
  crypto_generichash_update(&state, bytesOf(ephemeral.publicKey), kBoxPublicKeyBytes);
  crypto_generichash_update(&state, bytesOf(recipientPublicKey), kBoxPublicKeyBytes);
  crypto_generichash_final(&state, nonce, sizeof nonce);
  QByteArray sealed(plaintext.size() + static_cast<qsizetype>(kSealOverheadBytes), Qt::Uninitialized);
  std::copy(ephemeral.publicKey.begin(), ephemeral.publicKey.end(), sealed.begin());
  const int rc = crypto_box_easy(writableBytes(sealed) + kBoxPublicKeyBytes, bytesOf(plaintext), lengthOf(plaintext),
                                 nonce, bytesOf(recipientPublicKey), ephemeral.secretKey.data());
  sodium_memzero(&state, sizeof state);
  if (rc != 0) throw ArgumentError("recipientPublicKey", "must be a usable X25519 public key");
  return sealed;
}

SecretBytes Sodium::openSealedBox(QByteArrayView sealed, QByteArrayView publicKey,
                                  const SecretBytes& secretKey) const {
  requireSize("publicKey.length", static_cast<std::size_t>(publicKey.size()), kBoxPublicKeyBytes);
  requireSize("secretKey.length", secretKey.size(), kBoxSecretKeyBytes);
  if (static_cast<std::size_t>(sealed.size()) < kSealOverheadBytes) throw DecryptionFailedException();
  SecretBytes plain(static_cast<std::size_t>(sealed.size()) - kSealOverheadBytes);
  unsigned char scratch = 0;
  if (crypto_box_seal_open(plain.empty() ? &scratch : plain.data(), bytesOf(sealed), lengthOf(sealed),
                           bytesOf(publicKey), secretKey.data()) != 0) {
    throw DecryptionFailedException();
  }
  return plain;
}

KeyPair Sodium::signKeyPair() const {
  SecretBytes seed(kSignSeedBytes);
  randomBytes(seed.span());
  return signKeyPairFromSeed(seed);
}

KeyPair Sodium::signKeyPairFromSeed(const SecretBytes& seed) const {
  requireSize("seed.length", seed.size(), kSignSeedBytes);
  QByteArray publicKey(static_cast<qsizetype>(kSignPublicKeyBytes), Qt::Uninitialized);
  SecretBytes secretKey(kSignSecretKeyBytes);
  crypto_sign_seed_keypair(writableBytes(publicKey), secretKey.data(), seed.data());
  return {std::move(publicKey), std::move(secretKey)};
}

QByteArray Sodium::signDetached(QByteArrayView message, const SecretBytes& secretKey) const {
  requireSize("secretKey.length", secretKey.size(), kSignSecretKeyBytes);
  QByteArray signature(static_cast<qsizetype>(kSignatureBytes), Qt::Uninitialized);
  crypto_sign_detached(writableBytes(signature), nullptr, bytesOf(message), lengthOf(message), secretKey.data());
  return signature;
}

bool Sodium::verifyDetached(QByteArrayView signature, QByteArrayView message, QByteArrayView publicKey) const {
  requireSize("publicKey.length", static_cast<std::size_t>(publicKey.size()), kSignPublicKeyBytes);
  if (static_cast<std::size_t>(signature.size()) != kSignatureBytes) return false;
  return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), lengthOf(message), bytesOf(publicKey)) ==
         0;
}

QByteArray Sodium::blake2b(std::size_t outBytes, QByteArrayView message, std::span<const unsigned char> key) const {
  if (outBytes < kHashMinBytes || outBytes > kHashMaxBytes)
    throw ArgumentValueError("outBytes", "must be 16 to 64", std::to_string(outBytes));
  QByteArray hash(static_cast<qsizetype>(outBytes), Qt::Uninitialized);
  blake2bInto({writableBytes(hash), outBytes}, message, key);
  return hash;
}

void Sodium::blake2bInto(std::span<unsigned char> out, QByteArrayView message,
                         std::span<const unsigned char> key) const {
  if (out.size() < kHashMinBytes || out.size() > kHashMaxBytes)
    throw ArgumentValueError("outBytes", "must be 16 to 64", std::to_string(out.size()));
  if (!key.empty() && (key.size() < kHashMinBytes || key.size() > kHashMaxBytes))
    throw ArgumentValueError("key.length", "must be empty or 16 to 64 bytes", std::to_string(key.size()));
  crypto_generichash(out.data(), out.size(), bytesOf(message), lengthOf(message), key.empty() ? nullptr : key.data(),
                     key.size());
}

QByteArray Sodium::authenticate(QByteArrayView message, std::span<const unsigned char> key) const {
  requireSize("key.length", key.size(), kAuthKeyBytes);
  QByteArray tag(static_cast<qsizetype>(kAuthBytes), Qt::Uninitialized);
  crypto_auth(writableBytes(tag), bytesOf(message), lengthOf(message), key.data());
  return tag;
}

bool Sodium::verifyAuthentication(QByteArrayView tag, QByteArrayView message,
                                  std::span<const unsigned char> key) const {
  requireSize("key.length", key.size(), kAuthKeyBytes);
  if (static_cast<std::size_t>(tag.size()) != kAuthBytes) return false;
  return crypto_auth_verify(bytesOf(tag), bytesOf(message), lengthOf(message), key.data()) == 0;
}

std::shared_ptr<const Sodium> loadSodium() {
  return std::make_shared<const Sodium>(std::make_shared<const SodiumSecureRandom>(),
                                        std::make_shared<const SodiumPasswordHash>());
}

}  // namespace pv
