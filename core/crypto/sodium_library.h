// The crypto library the key slots use: libsodium's XChaCha20-Poly1305 and
// random bytes, with the random source and the Argon2id function handed in,
// so that tests can run fixed bytes and cheap derivations. Immutable once
// built; safe to share between threads.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <span>

#include "core/error.h"

namespace pv {

class SecretBytes;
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

class Sodium {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kNonceBytes = 24;
  static constexpr std::size_t kTagBytes = 16;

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
  // The plaintext, in wiped memory. Throws DecryptionFailedException when the
  // tag does not authenticate (or the input is shorter than a tag).
  [[nodiscard]] SecretBytes openXChaCha20Poly1305(QByteArrayView sealed, QByteArrayView associatedData,
                                                  std::span<const unsigned char> nonce,
                                                  std::span<const unsigned char> key) const;

 private:
  std::shared_ptr<const SecureRandom> random_;
  std::shared_ptr<const PasswordHash> passwordHash_;
};

// libsodium with the platform's secure random source and the real Argon2id.
// Throws Error when libsodium cannot start.
[[nodiscard]] std::shared_ptr<const Sodium> loadSodium();

}  // namespace pv
