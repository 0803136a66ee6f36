// What this computer remembers of the capture partitions it owns or has
// adopted, as texts in the keychain under "pv_sync.spk..." names joined
// from the user uid, the document uid and the partition id with ".":
//   pv_sync.spk.<u>.<d>.<p>.v<n>           partition key version n, Base64
//   pv_sync.spk.<u>.<d>.<p>.v<n>.mac       its anchor MAC, Base64
//   pv_sync.spk.<u>.<d>.<p>.v<n>.list      its verified grantee list, JSON
//   pv_sync.spk.<u>.<d>.<p>.head           the head version, decimal
//   pv_sync.spk_partitions.<u>.<d>         known partition ids, JSON array
//   pv_sync.spk_attempting_partition_id.<u>.<d>
//   pv_sync.spk_mint_provenance.<u>.<d>.<p>   "true"
//   pv_sync.spk_pending_revoke_rotation.<u>.<d>.<p>   the rotation marker
// An absent entry and an empty one mean the same; forgetting writes the
// empty text. Since the names are joined unescaped and partition ids come
// from the cloud, every uid and id must match kStorageIdPattern: a call
// with another is refused with ArgumentError before any read or write.
// Other programs of the user can write these items: a reader fails with
// CapturePartitionKeyStoreFormatError on content it cannot read, except the
// grantee list reader, which answers none. No lock, no cache: callers run
// one partition operation at a time. Futures finish on the application's
// thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cloud/keys/ring/ring_values.h"
#include "cloud/keys/services/capture_partition_services.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {

class SecureKeyValueStore;

// Stored content that does not decode. The text names the entry's kind and
// the fault, never the stored value.
class CapturePartitionKeyStoreFormatError : public Error {
 public:
  using Error::Error;
};

enum class PendingCaptureRotationReason { ownerPrune, capturerRevoke, capturerApprove };
enum class PendingCaptureRotationPhase { keyed, escrowWritten, grantsReissued };

[[nodiscard]] QString pendingCaptureRotationReasonName(PendingCaptureRotationReason reason);
[[nodiscard]] QString pendingCaptureRotationPhaseName(PendingCaptureRotationPhase phase);

inline constexpr std::int64_t kPendingCaptureRotationMacVersion = 3;

// The marker of an unfinished approval, revoke or owner prune. Treated as
// immutable: copyWith makes the changed copies.
struct PendingCaptureRotation {
  PendingCaptureRotationReason reason = PendingCaptureRotationReason::ownerPrune;
  QStringList prunedDeviceIds;
  std::optional<PendingCaptureRotationPhase> phase;
  std::optional<std::int64_t> spkVersion;
  std::shared_ptr<const SecretBytes> spk;  // the new partition key; null when unset
  std::optional<QByteArray> sealed;
  std::optional<QByteArray> provenanceSig;
  std::optional<QString> signerDeviceId;
  std::optional<std::int64_t> createdAtMillis;
  std::optional<QByteArray> anchorMac;
  std::optional<std::int64_t> anchorKeyVersion;
  // An object, passed through as read; null when unset.
  std::shared_ptr<const OrderedJson> reissueRequest;
  std::optional<QList<SpkEscrowGrantee>> grantees;
  // As read; always written as 3. None when the stored marker had none.
  std::optional<std::int64_t> macVersion = kPendingCaptureRotationMacVersion;

  [[nodiscard]] PendingCaptureRotation copyWith(std::optional<PendingCaptureRotationPhase> newPhase,
                                                std::optional<QStringList> newPrunedDeviceIds = std::nullopt) const;

  // A capturer revoke whose reissue request names the device but lists no
  // served documents.
  [[nodiscard]] bool isOldShapeDeviceRevoke() const;
  // A reissue request whose "reissuedGrants" is an object.
  [[nodiscard]] bool isOldShapeReissuedGrantsMap() const;

  [[nodiscard]] bool sameAs(const PendingCaptureRotation& other) const;
};

// The stored forms, keys in the order written. The marker text always says
// "macVersion" 3.
[[nodiscard]] std::string encodePendingCaptureRotation(const PendingCaptureRotation& marker);
// An array is the oldest shape (owner prune of those device ids). Throws
// CapturePartitionKeyStoreFormatError, with "unknown pending capture
// rotation reason: " and the value for a reason it does not know.
[[nodiscard]] PendingCaptureRotation decodePendingCaptureRotation(std::string_view text);

[[nodiscard]] OrderedJson captureGranteeListJson(const QList<SpkEscrowGrantee>& grantees);
// None for anything but an array of well-formed grantee objects; a missing
// or null "label" reads as the empty text.
[[nodiscard]] std::optional<QList<SpkEscrowGrantee>> decodeCaptureGranteeList(std::string_view text);
[[nodiscard]] std::optional<QList<SpkEscrowGrantee>> captureGranteeListOf(const OrderedJson& value);

// Throws CapturePartitionKeyStoreFormatError unless a JSON array of texts.
[[nodiscard]] QStringList decodeKnownPartitionIds(std::string_view text);

struct CapturePartitionKeyRecord {
  SecretBytes key;  // 32 bytes
  std::int64_t version = 0;
};
using SharedCapturePartitionKeyRecord = std::shared_ptr<const CapturePartitionKeyRecord>;

class KeychainCapturePartitionKeyStore final : public CapturePartitionKeyStore {
 public:
  explicit KeychainCapturePartitionKeyStore(std::shared_ptr<const SecureKeyValueStore> store);

  // The entry names, after checking every uid and id.
  [[nodiscard]] static QString versionItem(const QString& userUid, const QString& documentUid,
                                           const QString& partitionId, std::int64_t version);
  [[nodiscard]] static QString headItem(const QString& userUid, const QString& documentUid,
                                        const QString& partitionId);
  [[nodiscard]] static QString knownPartitionsItem(const QString& userUid, const QString& documentUid);
  [[nodiscard]] static QString attemptingPartitionItem(const QString& userUid, const QString& documentUid);
  [[nodiscard]] static QString mintProvenanceItem(const QString& userUid, const QString& documentUid,
                                                  const QString& partitionId);
  [[nodiscard]] static QString pendingRotationItem(const QString& userUid, const QString& documentUid,
                                                   const QString& partitionId);

  // The head and its key; null when there is no head or its key is missing.
  [[nodiscard]] QFuture<SharedCapturePartitionKeyRecord> read(const QString& userUid, const QString& documentUid,
                                                              const QString& partitionId) const;
  [[nodiscard]] QFuture<std::optional<std::int64_t>> readHeadVersion(const QString& userUid,
                                                                     const QString& documentUid,
                                                                     const QString& partitionId) const override;
  // Only when there is no head yet or `version` is higher.
  [[nodiscard]] QFuture<void> recordHead(const QString& userUid, const QString& documentUid,
                                         const QString& partitionId, std::int64_t version) const;

  // Null when not held.
  [[nodiscard]] QFuture<std::shared_ptr<const SecretBytes>> readVersion(const QString& userUid,
                                                                        const QString& documentUid,
                                                                        const QString& partitionId,
                                                                        std::int64_t version) const;
  // Replaces the key, and the MAC and the list when given. The caller keeps
  // and wipes its key.
  [[nodiscard]] QFuture<void> writeVersion(const QString& userUid, const QString& documentUid,
                                           const QString& partitionId, const SecretBytes& key, std::int64_t version,
                                           std::optional<QByteArray> anchorMac = std::nullopt,
                                           std::optional<QList<SpkEscrowGrantee>> grantees = std::nullopt) const;
  [[nodiscard]] QFuture<std::optional<QByteArray>> readVersionAnchorMac(const QString& userUid,
                                                                        const QString& documentUid,
                                                                        const QString& partitionId,
                                                                        std::int64_t version) const;
  // Only when none is recorded for the version yet.
  [[nodiscard]] QFuture<void> recordVersionAnchorMac(const QString& userUid, const QString& documentUid,
                                                     const QString& partitionId, std::int64_t version,
                                                     const QByteArray& mac) const;
  [[nodiscard]] QFuture<std::optional<QList<SpkEscrowGrantee>>> readVersionGrantees(const QString& userUid,
                                                                                    const QString& documentUid,
                                                                                    const QString& partitionId,
                                                                                    std::int64_t version) const;
  [[nodiscard]] QFuture<void> recordVersionGrantees(const QString& userUid, const QString& documentUid,
                                                    const QString& partitionId, std::int64_t version,
                                                    const QList<SpkEscrowGrantee>& grantees) const;

  [[nodiscard]] QFuture<QStringList> knownPartitionIds(const QString& userUid, const QString& documentUid) const;
  [[nodiscard]] QFuture<void> recordKnownPartitionId(const QString& userUid, const QString& documentUid,
                                                     const QString& partitionId) const;

  [[nodiscard]] QFuture<std::optional<QString>> readAttemptingPartitionId(const QString& userUid,
                                                                          const QString& documentUid) const;
  [[nodiscard]] QFuture<void> setAttemptingPartitionId(const QString& userUid, const QString& documentUid,
                                                       const QString& partitionId) const;
  [[nodiscard]] QFuture<void> clearAttemptingPartitionId(const QString& userUid, const QString& documentUid) const;

  [[nodiscard]] QFuture<void> markMintedByThisDevice(const QString& userUid, const QString& documentUid,
                                                     const QString& partitionId) const;

  // None also when an old marker shape was met and discarded.
  [[nodiscard]] QFuture<std::optional<PendingCaptureRotation>> readPendingRevokeRotation(
      const QString& userUid, const QString& documentUid, const QString& partitionId) const;
  [[nodiscard]] QFuture<void> writePendingRevokeRotation(const QString& userUid, const QString& documentUid,
                                                         const QString& partitionId,
                                                         const PendingCaptureRotation& marker) const;
  [[nodiscard]] QFuture<void> clearPendingRevokeRotation(const QString& userUid, const QString& documentUid,
                                                         const QString& partitionId) const;

  // Empties versions 1 to the head (key, MAC, list), the head, the mint
  // mark and the pending marker, and drops the id from the known list. The
  // attempting id and versions above the head stay.
  [[nodiscard]] QFuture<void> clear(const QString& userUid, const QString& documentUid,
                                    const QString& partitionId) const;

 private:
  std::shared_ptr<const SecureKeyValueStore> store_;
};

}  // namespace pv
