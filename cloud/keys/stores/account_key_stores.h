// The account-level keys of a signed-in user in the keychain, never in a
// document: the account key pair with its version and the marks of how this
// device came to hold it, the anchor key and the cabinet key, each under
// "<base name>.<user uid>". An empty item counts as absent. The stores only
// read and write: versions move forward (the account key may also be
// rewritten at its version with the same public key; anchor and cabinet
// keys only rise). A floor check and the writes after it run in the user's
// queue. The first use of an account or anchor store object wipes the
// legacy items without a user uid. Futures finish on the application's
// thread; secret keys in records are wiped when the last holder lets go.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/crypto/secret_bytes.h"

namespace pv {

class SecureKeyValueStore;
class Sodium;

inline constexpr const char* kAccountPublicKeyItem = "pv_sync.account_public_key";
inline constexpr const char* kAccountSecretKeyItem = "pv_sync.account_secret_key";
inline constexpr const char* kAccountKeyVersionItem = "pv_sync.account_key_version";
inline constexpr const char* kAccountKeyMintProvenanceItem = "pv_sync.account_key_mint_provenance";
inline constexpr const char* kAccountKeyRecoveryProvenanceItem = "pv_sync.account_key_recovery_provenance";
inline constexpr const char* kAccountKeyReAnchoredItem = "pv_sync.account_key_reanchored";
inline constexpr const char* kAccountKeyMintedItem = "pv_sync.account_key_minted";
inline constexpr const char* kAnchorKeyItem = "pv_sync.anchor_key";
inline constexpr const char* kAnchorKeyVersionItem = "pv_sync.anchor_key_version";
inline constexpr const char* kCabinetKeyItem = "pv_sync.cabinet_key";
inline constexpr const char* kCabinetKeyVersionItem = "pv_sync.cabinet_key_version";

struct AccountKeyRecord {
  QByteArray publicKey;
  SecretBytes secretKey;
  std::int64_t accountKeyVersion = 0;
};
struct AnchorKeyRecord {
  SecretBytes key;
  std::int64_t version = 0;
};
struct CabinetKeyRecord {
  SecretBytes key;
  std::int64_t version = 0;
};
struct MintedAccountKey {
  QByteArray publicKey;  // 32 bytes
  std::int64_t keyVersion = 0;
};

// Null for absent.
using SharedAccountKeyRecord = std::shared_ptr<const AccountKeyRecord>;
using SharedAnchorKeyRecord = std::shared_ptr<const AnchorKeyRecord>;
using SharedCabinetKeyRecord = std::shared_ptr<const CabinetKeyRecord>;

// The minted-key record's text: decimal version, ".", Base64 of a 32-byte
// key, the version above 0. None for any other text.
[[nodiscard]] std::optional<MintedAccountKey> parseMintedAccountKey(const QString& text);

class AccountKeyStore {
 public:
  // Without a library handle, `read` loads one for its pair check.
  explicit AccountKeyStore(std::shared_ptr<const SecureKeyValueStore> store,
                           std::shared_ptr<const Sodium> sodium = {});

  // Fails for a malformed version, a key that is not Base64 and a public key
  // that is not the secret key's (the two items are written apart).
  [[nodiscard]] QFuture<SharedAccountKeyRecord> read(const QString& userUid) const;
  // Whether it stored. The caller keeps and wipes its secret key.
  [[nodiscard]] QFuture<bool> write(std::int64_t keyVersion, const QString& userUid, const QByteArray& publicKey,
                                    const SecretBytes& secretKey) const;
  [[nodiscard]] QFuture<bool> wouldAccept(std::int64_t keyVersion, const QString& userUid,
                                          const QByteArray& publicKey) const;
  [[nodiscard]] QFuture<void> clear(const QString& userUid) const;

  [[nodiscard]] QFuture<void> markMintedByThisDevice(const QString& userUid) const;
  [[nodiscard]] QFuture<bool> wasMintedByThisDevice(const QString& userUid) const;
  [[nodiscard]] QFuture<void> markObtainedViaRecovery(const QString& userUid) const;
  [[nodiscard]] QFuture<bool> wasObtainedViaRecovery(const QString& userUid) const;
  // This device has made itself the account's new root of trust.
  [[nodiscard]] QFuture<void> markReAnchored(const QString& userUid) const;
  [[nodiscard]] QFuture<bool> wasReAnchored(const QString& userUid) const;

  // Genesis always mints version 1.
  [[nodiscard]] QFuture<void> recordMintedKey(const QString& userUid, const QByteArray& publicKey) const;
  [[nodiscard]] QFuture<std::optional<MintedAccountKey>> mintedKey(const QString& userUid) const;

 private:
  [[nodiscard]] QFuture<void> wipeLegacyOnce() const;

  std::shared_ptr<const SecureKeyValueStore> store_;
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<bool> legacyWiped_ = std::make_shared<bool>(false);
};

class AnchorKeyStore {
 public:
  explicit AnchorKeyStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] QFuture<SharedAnchorKeyRecord> read(const QString& userUid) const;
  // Stores only above the stored version. The caller keeps and wipes its key.
  [[nodiscard]] QFuture<bool> write(const QString& userUid, const SecretBytes& key, std::int64_t version) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
  std::shared_ptr<bool> legacyWiped_ = std::make_shared<bool>(false);
};

class CabinetKeyStore {
 public:
  explicit CabinetKeyStore(std::shared_ptr<const SecureKeyValueStore> store);

  [[nodiscard]] QFuture<SharedCabinetKeyRecord> read(const QString& userUid) const;
  [[nodiscard]] QFuture<bool> write(const QString& userUid, const SecretBytes& key, std::int64_t version) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
