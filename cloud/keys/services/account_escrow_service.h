// The account's recovery escrows: the three long-lived keys (account
// private key, anchor key, cabinet key) wrapped under one recovery code and
// written in one commit, the restore of those keys from the typed code, and
// the restore of a document key escrowed to the account, trusted only with
// a valid anchor MAC. A code is handed out only once its escrows are
// committed, and it stays in the keychain until the caller says it was
// shown, so that an interrupted enrolment shows the same code again.
// Argon2id runs on a pool of one thread, one derivation at a time, never on
// the UI thread. Expected refusals are results with a reason; transport and
// keychain failures pass through after the restored key bytes were wiped.
// Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/codec/account_keys.h"
#include "core/crypto/secret_bytes.h"

class QThreadPool;

namespace pv {

class AccountEscrowTransport;
class AccountKeyStore;
class Clock;
class SecureKeyValueStore;
class Sodium;

// The code shown at enrolment until the caller confirms it.
inline constexpr const char* kPendingRecoveryCodeItem = "pv_sync.recovery_code_pending";

// A restored key handed on: wiped when the last holder lets it go.
using RestoredKey = std::shared_ptr<SecretBytes>;

// The restored key buffers of one operation. `wipe` zeroes each of them;
// the observer sees every buffer as it is collected (tests keep them to
// look at them after the operation ended).
class RestoredKeyBuffers {
 public:
  using Observer = std::function<void(const RestoredKey&)>;

  explicit RestoredKeyBuffers(Observer observer = {}) : observer_(std::move(observer)) {}
  void add(const RestoredKey& key);
  void wipe() noexcept;

 private:
  Observer observer_;
  QList<RestoredKey> keys_;
};

struct AccountPrivkeyRecovered {
  RestoredKey privateKey;  // 32 bytes
  std::int64_t accountKeyVersion = 0;
  RestoredKey anchorKey;  // null when not restored
  std::optional<std::int64_t> anchorKeyVersion;
  RestoredKey cabinetKey;  // null when not restored
  std::optional<std::int64_t> cabinetKeyVersion;
};
struct AccountPrivkeyRecoveryQuarantined {
  QString reason;
};
using AccountPrivkeyRecoveryResult = std::variant<AccountPrivkeyRecovered, AccountPrivkeyRecoveryQuarantined>;

struct AccountDekAnchorForged {};
struct AccountDekUnanchored {};
using AccountDekRestoreResult =
    std::variant<AccountDekUnwrapped, AccountDekQuarantined, AccountDekAnchorForged, AccountDekUnanchored>;
// Null when no escrow exists at the version.
using SharedAccountDekRestore = std::shared_ptr<AccountDekRestoreResult>;

namespace recovery_reason {
inline constexpr const char* kMalformedCode = "malformed recovery code";
inline constexpr const char* kNoEscrow = "no recovery escrow enrolled for this account";
inline constexpr const char* kRejectedBeforeKdf = "MAC verification failed (rejected before any KDF work)";
inline constexpr const char* kAlreadyUsed = "recovery code already used";
inline constexpr const char* kServedKeyMismatch =
    "servedEscrowPublicKeyMismatch — the recovered private key does not correspond to the server-served "
    "escrowPublicKey";
inline constexpr const char* kHoldsOtherKey =
    "this device already holds a different account key at this or a newer version — the recovered key was not "
    "stored";
// "no escrowPublicKey published at version <v> for this account — ...".
[[nodiscard]] QString noPublishedKey(std::int64_t version);
}  // namespace recovery_reason

// The pool of one thread the escrow derivations run on.
[[nodiscard]] QThreadPool& escrowDerivationPool();

class AccountEscrowService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const AccountEscrowTransport> escrow;
    // Holds the code between its commit and the caller's confirmation.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    // The escrows' creation time; default: the system clock.
    std::shared_ptr<Clock> clock;
  };

  explicit AccountEscrowService(Parts parts);

  // The code text (63 characters) of escrows this call committed, or of
  // escrows an earlier call committed whose code was never confirmed shown;
  // none when the account already has recovery escrows under another code.
  // The keys are the caller's and stay untouched.
  [[nodiscard]] QFuture<std::optional<QString>> ensureRecoveryCodeEnrolled(
      std::int64_t accountKeyVersion, const SecretBytes& accountPrivateKey, const SecretBytes& cabinetKey,
      std::int64_t cabinetKeyVersion, const SecretBytes& anchorKey, std::int64_t anchorKeyVersion,
      const QString& userUid) const;
  // The code was shown: it leaves the keychain.
  [[nodiscard]] QFuture<void> confirmRecoveryCodeShown(const QString& userUid) const;

  // Restored buffers are collected in `buffers` and wiped unless the result
  // is AccountPrivkeyRecovered (then the caller wipes them).
  [[nodiscard]] QFuture<AccountPrivkeyRecoveryResult> restoreAccountPrivkeyViaRecoveryCode(
      const QString& typedCode, std::shared_ptr<const AccountKeyStore> accountKeyStore, const QString& userUid,
      std::shared_ptr<RestoredKeyBuffers> buffers = {}) const;

  [[nodiscard]] QFuture<SharedAccountDekRestore> restoreDekFromAccount(const QByteArray& accountPublicKey,
                                                                       const SecretBytes& accountPrivateKey,
                                                                       std::int64_t dekVersion,
                                                                       const QString& documentUid,
                                                                       const SecretBytes& anchorKey,
                                                                       std::int64_t anchorKeyVersion,
                                                                       const QString& userUid) const;

 private:
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const AccountEscrowTransport> escrow_;
  std::shared_ptr<const SecureKeyValueStore> keychain_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace pv
