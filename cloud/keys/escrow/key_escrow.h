// The key escrow blob: one of the account's long-lived keys (the account
// private key, the anchor key, the cabinet key) wrapped under a key that
// Argon2id derives from the 32-byte recovery code, with an HMAC over every
// field keyed from the code itself, so that a wrong code or a blob of
// another purpose is refused before the costly derivation. Pure functions;
// the derivation (512 MiB) runs on the caller's thread, which is never the
// UI thread. Recovery code and key bytes stay in guarded memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <variant>

#include "core/crypto/secret_bytes.h"

namespace pv {

class Sodium;

inline constexpr int kKeyEscrowBlobVersion = 1;
inline constexpr int kKeyEscrowKdfParamsVersion = 2;

// What a blob escrows; its label is bound into the wrap and the MAC.
enum class KeyEscrowPurpose { accountPrivkey, anchor, cabinet };

// "accountPrivkey", "anchor", "cabinet".
[[nodiscard]] QStringView keyEscrowPurposeLabel(KeyEscrowPurpose purpose);

// The blob as stored in the cloud ("v", "kdfParamsVersion", "keyVersion",
// "salt", "wrapped", "mac"). The integers are as read: a reader refuses
// those it does not know. Holds no secret in the clear.
struct KeyEscrowBlob {
  std::int64_t v = kKeyEscrowBlobVersion;
  std::int64_t kdfParamsVersion = kKeyEscrowKdfParamsVersion;
  std::int64_t keyVersion = 0;
  QByteArray salt;     // 16 bytes
  QByteArray wrapped;  // 24-byte nonce, then the sealed key and its tag: 72 bytes
  QByteArray mac;      // 32 bytes

  friend bool operator==(const KeyEscrowBlob&, const KeyEscrowBlob&) = default;
};

struct KeyEscrowRestored {
  SecretBytes key;  // 32 bytes
  std::int64_t keyVersion = 0;
};

struct KeyEscrowQuarantined {
  QString reason;
};

using KeyEscrowRestoreResult = std::variant<KeyEscrowRestored, KeyEscrowQuarantined>;

// Throws ArgumentValueError ("recoveryCode", "key") for inputs that are not
// exactly 32 bytes, and Error when the derivation cannot run.
[[nodiscard]] KeyEscrowBlob mintKeyEscrowBlob(const Sodium& sodium, const SecretBytes& key, std::uint32_t keyVersion,
                                              KeyEscrowPurpose purpose, const SecretBytes& recoveryCode);

// Never throws for bad data: a code of the wrong length, an unknown blob or
// parameter version, a MAC that does not verify (a wrong code, another
// purpose, any altered field) and a wrap that does not open are quarantines,
// all but the last refused before any derivation. Only a derivation that
// cannot run (out of memory) throws.
[[nodiscard]] KeyEscrowRestoreResult restoreKeyFromEscrow(const Sodium& sodium, const KeyEscrowBlob& blob,
                                                          KeyEscrowPurpose purpose, const SecretBytes& recoveryCode);

}  // namespace pv
