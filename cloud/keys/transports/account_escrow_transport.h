// The account's escrow records in the cloud store, under "sync_docs/<user>":
// the three recovery-wrapped key blobs ("recovery_wrapped_privkey",
// "recovery_wrapped_anchor" and "recovery_wrapped_cabinet", id the key
// version) with their single-use marks, the account private key sealed to
// each device ("wrapped_privkeys/<device>/versions/<version>"), the DEKs
// sealed to the account ("documents/<document>/dek_escrow/<version>") and
// the published escrow public keys ("escrowPublicKey/<version>"). Records go
// in and out as they are; every cryptographic check is the callers'.
//
// Futures finish on the UI thread; store failures come as
// RestTransportFailure of "RestAccountEscrowTransport.<operation>", except
// the used-mark flips, which answer false. Nothing here logs salts, sealed
// keys, MACs or signatures.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/keys/escrow/key_escrow.h"
#include "cloud/store/firestore_access.h"

namespace pv {

class Clock;

struct AccountPrivkeyRecoveryWire {
  KeyEscrowBlob blob;
  bool used = false;
  friend bool operator==(const AccountPrivkeyRecoveryWire&, const AccountPrivkeyRecoveryWire&) = default;
};

struct AccountAnchorRecoveryWire {
  KeyEscrowBlob blob;
  friend bool operator==(const AccountAnchorRecoveryWire&, const AccountAnchorRecoveryWire&) = default;
};

struct AccountCabinetRecoveryWire {
  KeyEscrowBlob blob;
  friend bool operator==(const AccountCabinetRecoveryWire&, const AccountCabinetRecoveryWire&) = default;
};

struct WrappedAccountPrivkeyWire {
  std::int64_t accountKeyVersion = 0;
  QByteArray sealed;
  std::optional<QString> approverDeviceId;
  std::optional<QString> provenanceSig;  // the Base64 text as stored
  friend bool operator==(const WrappedAccountPrivkeyWire&, const WrappedAccountPrivkeyWire&) = default;
};

// Read leniently: a field of the wrong type is absent.
struct AccountDekEscrowWire {
  std::optional<std::int64_t> dekVersion;
  std::optional<QByteArray> sealed;
  std::optional<QByteArray> anchorMac;
  std::optional<std::int64_t> anchorKeyVersion;
  friend bool operator==(const AccountDekEscrowWire&, const AccountDekEscrowWire&) = default;
};

struct AccountEscrowPublicKeyWire {
  QByteArray escrowPublicKey;
  std::int64_t accountKeyVersion = 0;
  std::optional<QString> signerDeviceId;
  std::optional<QString> provenanceSig;  // the Base64 text as stored
  // The document id as a decimal number; only the newest-key probe sets it.
  std::optional<std::int64_t> idVersion;
  friend bool operator==(const AccountEscrowPublicKeyWire&, const AccountEscrowPublicKeyWire&) = default;
};

class AccountEscrowTransport {
 public:
  // Newest-first reads see the 8 highest key versions.
  static constexpr int kNewestFirstLimit = 8;

  virtual ~AccountEscrowTransport() = default;

  // Each replaces the blob's document (id its key version), `used` false.
  [[nodiscard]] virtual QFuture<void> createRecoveryWrappedPrivkey(const KeyEscrowBlob& blob,
                                                                   std::int64_t createdAtMillis,
                                                                   const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> createRecoveryWrappedAnchor(const KeyEscrowBlob& blob,
                                                                  std::int64_t createdAtMillis,
                                                                  const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> createRecoveryWrappedCabinet(const KeyEscrowBlob& blob,
                                                                   std::int64_t createdAtMillis,
                                                                   const QString& userUid) const = 0;
  // The three blobs in one commit: all of them or none.
  [[nodiscard]] virtual QFuture<void> createRecoveryWrappedBlobs(const KeyEscrowBlob& privkey,
                                                                 const KeyEscrowBlob& anchor,
                                                                 const KeyEscrowBlob& cabinet,
                                                                 std::int64_t createdAtMillis,
                                                                 const QString& userUid) const = 0;

  // Highest key version first; malformed documents are left out silently.
  [[nodiscard]] virtual QFuture<QList<AccountPrivkeyRecoveryWire>> fetchRecoveryWrappedPrivkeysNewestFirst(
      const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<QList<AccountAnchorRecoveryWire>> fetchRecoveryWrappedAnchorsNewestFirst(
      const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<QList<AccountCabinetRecoveryWire>> fetchRecoveryWrappedCabinetsNewestFirst(
      const QString& userUid) const = 0;

  // All-or-nothing: true only when every named blob exists with `used`
  // exactly false and this call set them all; false otherwise, and on any
  // store failure.
  [[nodiscard]] virtual QFuture<bool> markRecoveryWrappedPrivkeyUsedIfNotAlready(std::int64_t privkeyVersion,
                                                                               const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<bool> markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(
      std::int64_t anchorVersion, std::int64_t privkeyVersion, const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<bool> markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(
      std::int64_t anchorVersion, std::int64_t cabinetVersion, std::int64_t privkeyVersion,
      const QString& userUid) const = 0;

  // None when missing; a document of the wrong shape fails with
  // CloudDocumentShapeError.
  [[nodiscard]] virtual QFuture<std::optional<WrappedAccountPrivkeyWire>> fetchWrappedAccountPrivkeyAtVersion(
      std::int64_t accountKeyVersion, const QString& deviceId, const QString& userUid) const = 0;
  // None when missing; never a shape error.
  [[nodiscard]] virtual QFuture<std::optional<AccountDekEscrowWire>> fetchDekEscrowAtVersion(
      std::int64_t dekVersion, const QString& documentUid, const QString& userUid) const = 0;
  // The highest account key version's, with idVersion; none in an empty
  // collection.
  [[nodiscard]] virtual QFuture<std::optional<AccountEscrowPublicKeyWire>> probeNewestEscrowPublicKey(
      const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<std::optional<AccountEscrowPublicKeyWire>> fetchEscrowPublicKeyAtVersion(
      std::int64_t accountKeyVersion, const QString& userUid) const = 0;
};

class RestAccountEscrowTransport final : public AccountEscrowTransport {
 public:
  static constexpr int kFlipAttempts = 5;

  // The clock times the waits after a contended flip and draws their
  // jitter; the system clock when none.
  explicit RestAccountEscrowTransport(FirestoreRestClient client, std::shared_ptr<Clock> clock = nullptr);

  [[nodiscard]] QFuture<void> createRecoveryWrappedPrivkey(const KeyEscrowBlob& blob, std::int64_t createdAtMillis,
                                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<void> createRecoveryWrappedAnchor(const KeyEscrowBlob& blob, std::int64_t createdAtMillis,
                                                          const QString& userUid) const override;
  [[nodiscard]] QFuture<void> createRecoveryWrappedCabinet(const KeyEscrowBlob& blob, std::int64_t createdAtMillis,
                                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<void> createRecoveryWrappedBlobs(const KeyEscrowBlob& privkey, const KeyEscrowBlob& anchor,
                                                         const KeyEscrowBlob& cabinet, std::int64_t createdAtMillis,
                                                         const QString& userUid) const override;
  [[nodiscard]] QFuture<QList<AccountPrivkeyRecoveryWire>> fetchRecoveryWrappedPrivkeysNewestFirst(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<QList<AccountAnchorRecoveryWire>> fetchRecoveryWrappedAnchorsNewestFirst(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<QList<AccountCabinetRecoveryWire>> fetchRecoveryWrappedCabinetsNewestFirst(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<bool> markRecoveryWrappedPrivkeyUsedIfNotAlready(std::int64_t privkeyVersion,
                                                                       const QString& userUid) const override;
  [[nodiscard]] QFuture<bool> markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(
      std::int64_t anchorVersion, std::int64_t privkeyVersion, const QString& userUid) const override;
  [[nodiscard]] QFuture<bool> markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(
      std::int64_t anchorVersion, std::int64_t cabinetVersion, std::int64_t privkeyVersion,
      const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<WrappedAccountPrivkeyWire>> fetchWrappedAccountPrivkeyAtVersion(
      std::int64_t accountKeyVersion, const QString& deviceId, const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<AccountDekEscrowWire>> fetchDekEscrowAtVersion(
      std::int64_t dekVersion, const QString& documentUid, const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<AccountEscrowPublicKeyWire>> probeNewestEscrowPublicKey(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<AccountEscrowPublicKeyWire>> fetchEscrowPublicKeyAtVersion(
      std::int64_t accountKeyVersion, const QString& userUid) const override;

 private:
  QFuture<bool> flipUsed(QStringList paths) const;

  FirestoreRestClient client_;
  std::shared_ptr<Clock> clock_;
};

[[nodiscard]] std::shared_ptr<AccountEscrowTransport> accountEscrowTransportFor(const FirestoreAccess& access,
                                                                                IdTokenGetter token,
                                                                                std::shared_ptr<Clock> clock = nullptr);

// The readers of the documents, for the transport and its fuzz program.
// Each strict one throws CloudDocumentShapeError naming the field.
namespace account_escrow_wire {

// None for a document that is not a well-formed blob under `documentId`.
[[nodiscard]] std::optional<AccountPrivkeyRecoveryWire> recoveryBlobFromMap(const FirestoreFields& fields,
                                                                            const QString& documentId);
[[nodiscard]] WrappedAccountPrivkeyWire wrappedPrivkeyFromMap(const FirestoreFields& fields);
[[nodiscard]] AccountEscrowPublicKeyWire escrowPublicKeyFromMap(const FirestoreFields& fields);
[[nodiscard]] AccountDekEscrowWire dekEscrowFromMap(const FirestoreFields& fields);

}  // namespace account_escrow_wire
}  // namespace pv
