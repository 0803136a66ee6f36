#include "core/crypto/sodium_library.h"

#include <sodium.h>

#include <string>

#include "core/uid.h"
#include "core/crypto/secret_bytes.h"

namespace pv {
namespace {

static_assert(Sodium::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(Sodium::kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(Sodium::kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

const unsigned char* bytesOf(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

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

std::shared_ptr<const Sodium> loadSodium() {
  return std::make_shared<const Sodium>(std::make_shared<const SodiumSecureRandom>(),
                                        std::make_shared<const SodiumPasswordHash>());
}

}  // namespace pv
