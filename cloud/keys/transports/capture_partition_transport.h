// A synchronised document's capture partition in the cloud store, under
// "sync_docs/<user>/documents/<document>": its record
// ("meta/capture_partition") and the versions of its shared key's escrow
// ("partitions/<partition>/spk_escrow/<version>"). Both are only ever
// created: the store itself refuses a second genesis or a second write of a
// version, which the writes report as lost and the callers answer by reading
// back. Records go in and out as they are; opening and verifying an escrow
// is the callers'. Futures finish on the UI thread; a failed read comes as
// RestTransportFailure of "RestCapturePartitionTransport.<operation>".
// Sealed keys, MACs and signatures never reach a log.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/keys/ring/ring_values.h"
#include "cloud/store/firestore_access.h"

namespace pv {

struct SpkEscrowWire {
  std::int64_t spkVersion = 0;
  QString partitionId;
  QByteArray sealed;
  std::int64_t createdAt = 0;
  QString signerDeviceId;
  QByteArray provenanceSig;
  std::optional<QByteArray> anchorMac;
  std::optional<std::int64_t> anchorKeyVersion;
  std::optional<QList<SpkEscrowGrantee>> grantees;
  friend bool operator==(const SpkEscrowWire&, const SpkEscrowWire&) = default;
};

struct CapturePartitionRecord {
  QString partitionId;
  friend bool operator==(const CapturePartitionRecord&, const CapturePartitionRecord&) = default;
};

enum class CapturePartitionGenesisBatchResult { won, lost };
enum class RotatedEscrowWriteResult { written, lost };

class CapturePartitionTransport {
 public:
  virtual ~CapturePartitionTransport() = default;

  // The partition record and escrow version 1 in one commit; lost when the
  // store does not take it, for whatever reason.
  [[nodiscard]] virtual QFuture<CapturePartitionGenesisBatchResult> writeGenesisBatch(
      std::int64_t createdAtMillis, const QString& documentUid, const SpkEscrowWire& escrow,
      const QString& partitionId, const QString& userUid) const = 0;
  // The version named by the escrow's partition and version; lost when the
  // store does not take it.
  [[nodiscard]] virtual QFuture<RotatedEscrowWriteResult> writeRotatedEscrow(const QString& documentUid,
                                                                            const SpkEscrowWire& escrow,
                                                                            const QString& userUid) const = 0;
  // None when the version is missing; a document of the wrong shape fails
  // with CloudDocumentShapeError (or SpkGranteeFormatError for a grantee).
  [[nodiscard]] virtual QFuture<std::optional<SpkEscrowWire>> fetchSpkEscrow(const QString& documentUid,
                                                                            const QString& partitionId,
                                                                            const QString& userUid,
                                                                            std::int64_t version) const = 0;
  [[nodiscard]] virtual QFuture<std::optional<CapturePartitionRecord>> fetchCapturePartition(
      const QString& documentUid, const QString& userUid) const = 0;
};

class RestCapturePartitionTransport final : public CapturePartitionTransport {
 public:
  explicit RestCapturePartitionTransport(FirestoreRestClient client);

  [[nodiscard]] QFuture<CapturePartitionGenesisBatchResult> writeGenesisBatch(std::int64_t createdAtMillis,
                                                                             const QString& documentUid,
                                                                             const SpkEscrowWire& escrow,
                                                                             const QString& partitionId,
                                                                             const QString& userUid) const override;
  [[nodiscard]] QFuture<RotatedEscrowWriteResult> writeRotatedEscrow(const QString& documentUid,
                                                                    const SpkEscrowWire& escrow,
                                                                    const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<SpkEscrowWire>> fetchSpkEscrow(const QString& documentUid,
                                                                    const QString& partitionId,
                                                                    const QString& userUid,
                                                                    std::int64_t version) const override;
  [[nodiscard]] QFuture<std::optional<CapturePartitionRecord>> fetchCapturePartition(
      const QString& documentUid, const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
};

// The escrow document's fields in their stored order, and back (strict:
// throws CloudDocumentShapeError, or SpkGranteeFormatError for a grantee).
[[nodiscard]] FirestoreFields spkEscrowToMap(const SpkEscrowWire& escrow);
[[nodiscard]] SpkEscrowWire spkEscrowFromMap(const FirestoreFields& fields);
// Throws CloudDocumentShapeError.
[[nodiscard]] CapturePartitionRecord capturePartitionRecordFromMap(const FirestoreFields& fields);

[[nodiscard]] std::shared_ptr<CapturePartitionTransport> capturePartitionTransportFor(const FirestoreAccess& access,
                                                                                      IdTokenGetter token);

}  // namespace pv
