#include "documents/crypto/crypto_params.h"

#include <array>

#include "core/error.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

struct ParamsVersion {
  std::uint8_t version;
  std::size_t memLimitBytes;
};

// Ascending; the known versions are exactly these.
constexpr std::array<ParamsVersion, 2> kVersions{{{1, 134217728}, {2, 536870912}}};

const ParamsVersion* find(std::uint8_t version) {
  for (const ParamsVersion& entry : kVersions) {
    if (entry.version == version) return &entry;
  }
  return nullptr;
}

}  // namespace

std::size_t CryptoParams::argon2idMemLimitBytesForVersion(std::uint8_t version) {
  const ParamsVersion* entry = find(version);
  if (entry == nullptr)
    throw PvKeysException("no memLimit mapping for Argon2id params version " + std::to_string(version));
  return entry->memLimitBytes;
}

void CryptoParams::assertKnownArgon2idParamsVersion(std::uint8_t version) {
  if (find(version) != nullptr) return;
  throw PvKeysException("unsupported Argon2id params version " + std::to_string(version) +
                        " (this build recognizes versions " + knownVersionsText() +
                        ") — hard-fail per CRYPTO_SPEC §1 downgrade defense");
}

std::string CryptoParams::knownVersionsText() {
  std::string text = "[";
  for (const ParamsVersion& entry : kVersions) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(entry.version);
  }
  return text + "]";
}

SecretBytes deriveKeyArgon2id(const Sodium& sodium, std::uint8_t paramsVersion, QByteArrayView secret,
                              std::span<const unsigned char> salt) {
  const std::size_t memLimit = CryptoParams::argon2idMemLimitBytesForVersion(paramsVersion);
  if (salt.size() != CryptoParams::kSaltBytes)
    throw ArgumentValueError("salt.length", "must be exactly 16 bytes", std::to_string(salt.size()));
  SecretBytes key(CryptoParams::kDerivedKeyBytes);
  sodium.argon2id(key.span(), secret, salt, CryptoParams::kArgon2idOpsLimit, memLimit);
  return key;
}

}  // namespace pv
