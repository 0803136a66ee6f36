// Test doubles for the crypto library: random bytes that count up from 1,
// and a cheap stand-in for Argon2id that still depends on every input and
// records the limits it was asked for.
#pragma once

#include <sodium.h>

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/uid.h"
#include "core/crypto/sodium_library.h"

namespace pv::testing {

// Byte i of the stream (from 0) is (i + 1) mod 256.
class CountingRandom final : public SecureRandom {
 public:
  void fill(std::span<unsigned char> out) const override {
    for (unsigned char& b : out) b = static_cast<unsigned char>(++next_);
  }

 private:
  mutable unsigned next_ = 0;
};

struct HashCall {
  std::uint64_t opsLimit;
  std::size_t memLimitBytes;
  QByteArray secret;
  QByteArray salt;
};

// BLAKE2b over the limits, the salt and the secret.
class CheapPasswordHash final : public PasswordHash {
 public:
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t opsLimit, std::size_t memLimitBytes) const override {
    QByteArray input;
    input.append(reinterpret_cast<const char*>(&opsLimit), sizeof opsLimit);
    const std::uint64_t mem = memLimitBytes;
    input.append(reinterpret_cast<const char*>(&mem), sizeof mem);
    input.append(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size()));
    input.append(secret);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
    const std::lock_guard lock(mutex_);
    calls_.push_back({opsLimit, memLimitBytes, secret.toByteArray(),
                      QByteArray(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size()))});
  }

  [[nodiscard]] std::vector<HashCall> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<HashCall> calls_;
};

struct CheapSodium {
  std::shared_ptr<CheapPasswordHash> hash = std::make_shared<CheapPasswordHash>();
  Sodium sodium{std::make_shared<CountingRandom>(), hash};
};

inline Sodium realSodiumWithCountingRandom() {
  return Sodium(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
}

inline QByteArray bytesFrom(std::initializer_list<int> values) {
  QByteArray out;
  for (const int v : values) out.append(static_cast<char>(v));
  return out;
}

// The tail of every refusal that guards against a downgrade.
inline const std::string kDowngrade = " — hard-fail per CRYPTO_SPEC §1 downgrade defense";

inline QByteArray repeated(int value, qsizetype count) { return QByteArray(count, static_cast<char>(value)); }

}  // namespace pv::testing
