// The crypto library of the key slots and the cloud keys: libsodium's
// XChaCha20-Poly1305, sealed boxes, Ed25519, BLAKE2b, HMAC-SHA-512-256 and
// random bytes, with the random source and the Argon2id function handed in,
// so that tests can run fixed bytes and cheap derivations. Every key this
// class makes is drawn from that random source. Immutable once built; safe
// to share between threads.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <span>

#include "core/crypto/secret_bytes.h"
#include "core/error.h"

namespace pv {

class SecureRandom;

// An authenticated decryption failed: wrong key, or altered ciphertext,
// nonce or associated data. Says nothing about which.
class DecryptionFailedException : public Error {
 public:
  DecryptionFailedException();
};

// Argon2id version 1.3.
class PasswordHash {
 public:
  virtual ~PasswordHash();
  // Fills `out` from the secret and the salt under the given limits. Throws
  // Error when the derivation cannot run (out of memory).
  virtual void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                        std::uint64_t opsLimit, std::size_t memLimitBytes) const = 0;
};

// libsodium's crypto_pwhash with its Argon2id 1.3 algorithm.
class SodiumPasswordHash final : public PasswordHash {
 public:
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t opsLimit, std::size_t memLimitBytes) const override;
};

// An X25519 key pair for sealed boxes, or an Ed25519 key pair for
// signatures (its secret key is libsodium's 64 bytes: seed and public key).
struct KeyPair {
  QByteArray publicKey;
  SecretBytes secretKey;
};

class Sodium {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kNonceBytes = 24;
  static constexpr std::size_t kTagBytes = 16;
  static constexpr std::size_t kBoxPublicKeyBytes = 32;
  static constexpr std::size_t kBoxSecretKeyBytes = 32;
  static constexpr std::size_t kSealOverheadBytes = 48;  // ephemeral public key and tag
  static constexpr std::size_t kSignSeedBytes = 32;
  static constexpr std::size_t kSignPublicKeyBytes = 32;
  static constexpr std::size_t kSignSecretKeyBytes = 64;
  static constexpr std::size_t kSignatureBytes = 64;
  static constexpr std::size_t kHashMinBytes = 16;
  static constexpr std::size_t kHashMaxBytes = 64;
  static constexpr std::size_t kAuthKeyBytes = 32;
  static constexpr std::size_t kAuthBytes = 32;

  // Throws Error when libsodium cannot start.
  Sodium(std::shared_ptr<const SecureRandom> random, std::shared_ptr<const PasswordHash> passwordHash);

  void randomBytes(std::span<unsigned char> out) const;
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t opsLimit, std::size_t memLimitBytes) const;

  // XChaCha20-Poly1305 (IETF) in combined mode: the ciphertext followed by
  // the 16-byte tag. Throws ArgumentValueError for a key or nonce of the
  // wrong size.
  [[nodiscard]] QByteArray sealXChaCha20Poly1305(QByteArrayView plaintext, QByteArrayView associatedData,
                                                 std::span<const unsigned char> nonce,
                                                 std::span<const unsigned char> key) const;
  // Seals the bytes of `buffer` before its last 16 in place and writes the
  // tag into those 16. Throws ArgumentValueError as above, or for a buffer
  // shorter than a tag.
  void sealXChaCha20Poly1305InPlace(std::span<unsigned char> buffer, QByteArrayView associatedData,
                                    std::span<const unsigned char> nonce, std::span<const unsigned char> key) const;
  // The plaintext, in wiped memory. Throws DecryptionFailedException when the
  // tag does not authenticate (or the input is shorter than a tag).
  [[nodiscard]] SecretBytes openXChaCha20Poly1305(QByteArrayView sealed, QByteArrayView associatedData,
                                                  std::span<const unsigned char> nonce,
                                                  std::span<const unsigned char> key) const;
  // Opens `buffer` (ciphertext and tag) in place and answers the plaintext
  // length: the plaintext takes the buffer's first bytes. Throws as above.
  std::size_t openXChaCha20Poly1305InPlace(std::span<unsigned char> buffer, QByteArrayView associatedData,
                                           std::span<const unsigned char> nonce,
                                           std::span<const unsigned char> key) const;
  // The same into ordinary memory, for plaintext that is no key (a synced
  // row): guarded pages cost a few system calls for each buffer.
  [[nodiscard]] QByteArray openXChaCha20Poly1305Bytes(QByteArrayView sealed, QByteArrayView associatedData,
                                                      std::span<const unsigned char> nonce,
                                                      std::span<const unsigned char> key) const;

  // Sealed boxes (crypto_box_seal's format: ephemeral public key, then the
  // box under the nonce BLAKE2b(ephemeral key || recipient key)). Sealing
  // draws the ephemeral key from the random source. Throws
  // ArgumentValueError for a key of the wrong size; opening throws
  // DecryptionFailedException for a box that does not open.
  [[nodiscard]] KeyPair boxKeyPair() const;
  [[nodiscard]] QByteArray boxPublicKeyOf(const SecretBytes& secretKey) const;
  [[nodiscard]] QByteArray sealBox(QByteArrayView plaintext, QByteArrayView recipientPublicKey) const;
  [[nodiscard]] SecretBytes openSealedBox(QByteArrayView sealed, QByteArrayView publicKey,
                                          const SecretBytes& secretKey) const;

  // Ed25519 detached signatures. The key pair comes from a seed drawn from
  // the random source. Verifying answers false for a signature that does
  // not verify, of any length; a public or secret key of the wrong size
  // throws ArgumentValueError.
  [[nodiscard]] KeyPair signKeyPair() const;
  [[nodiscard]] KeyPair signKeyPairFromSeed(const SecretBytes& seed) const;
  [[nodiscard]] QByteArray signDetached(QByteArrayView message, const SecretBytes& secretKey) const;
  [[nodiscard]] bool verifyDetached(QByteArrayView signature, QByteArrayView message,
                                    QByteArrayView publicKey) const;

  // BLAKE2b of 16 to 64 bytes, unkeyed (an empty key) or keyed with 16 to
  // 64 bytes; other lengths throw ArgumentValueError.
  [[nodiscard]] QByteArray blake2b(std::size_t outBytes, QByteArrayView message,
                                   std::span<const unsigned char> key = {}) const;
  // The same into `out` (16 to 64 bytes), for a hash that is itself a key.
  void blake2bInto(std::span<unsigned char> out, QByteArrayView message,
                   std::span<const unsigned char> key = {}) const;

  // HMAC-SHA-512-256 (crypto_auth) under a 32-byte key. Verifying compares
  // in constant time and answers false for a tag of the wrong length.
  [[nodiscard]] QByteArray authenticate(QByteArrayView message, std::span<const unsigned char> key) const;
  [[nodiscard]] bool verifyAuthentication(QByteArrayView tag, QByteArrayView message,
                                          std::span<const unsigned char> key) const;

 private:
  std::shared_ptr<const SecureRandom> random_;
  std::shared_ptr<const PasswordHash> passwordHash_;
};

// libsodium with the platform's secure random source and the real Argon2id.
// Throws Error when libsodium cannot start.
[[nodiscard]] std::shared_ptr<const Sodium> loadSodium();

}  // namespace pv
