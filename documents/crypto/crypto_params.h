// Argon2id parameter versions of the key slots and the derivation of a
// slot's wrapping key. Stateless; safe on any thread.
#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <span>
#include <string>

namespace pv {

class SecretBytes;
class Sodium;

struct CryptoParams {
  static constexpr std::uint64_t kArgon2idOpsLimit = 4;
  static constexpr std::size_t kDerivedKeyBytes = 32;
  static constexpr std::size_t kSaltBytes = 16;
  // The version every new slot is written with.
  static constexpr std::uint8_t kCurrentVersion = 2;

  // 128 MiB for version 1, 512 MiB for version 2. Throws PvKeysException
  // ("no memLimit mapping ...") for any other version.
  [[nodiscard]] static std::size_t argon2idMemLimitBytesForVersion(std::uint8_t version);
  // Throws PvKeysException naming the known versions unless `version` is one.
  static void assertKnownArgon2idParamsVersion(std::uint8_t version);
  // The known versions as "[1, 2]".
  [[nodiscard]] static std::string knownVersionsText();
};

// Argon2id 1.3 over the secret with the salt, at the version's memory limit
// and four passes: the 32-byte wrapping key of a slot. Throws PvKeysException
// for an unknown version, ArgumentValueError for a salt that is not 16 bytes
// and Error when the derivation cannot run.
[[nodiscard]] SecretBytes deriveKeyArgon2id(const Sodium& sodium, std::uint8_t paramsVersion, QByteArrayView secret,
                                            std::span<const unsigned char> salt);

}  // namespace pv
