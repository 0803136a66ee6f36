// The receipts capture devices wrote into one document's capture
// partition, as the desktop shows them: the newest records read, each
// opened with the partition key of its version, the capturing device named
// only when this computer can vouch for it, and the records it cannot show
// counted. A record that does not open, names a device other than its
// writer, or holds a merchant or currency that is not text is an integrity
// failure and left out. Writes nothing. Make and call on the application's
// thread; futures finish there.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/blobs/partition_blob_sweeper.h"
#include "cloud/keys/ring/ring_values.h"
#include "core/decimal.h"
#include "core/json_text.h"
#include "database/access/transactions/attachments.h"

namespace pv {

class ComputerClock;
class EnrollmentRingTransport;
class OwnerDevicesTransport;
class PartitionRecordsTransport;
class SecretBytes;
class Sodium;

inline constexpr qint64 kCapturePhotoMaxContentLength = 26'214'400;

struct CapturedReceiptSummary {
  std::optional<QString> merchant;
  std::optional<Decimal> capturedAmount;
  std::optional<QDate> capturedDate;
  std::optional<QString> capturedCurrency;
  QDateTime capturedAt;  // local time
  QString captureDeviceLabel;
  QString recordUid;
  std::uint32_t keyVersion = 0;
  std::optional<BlobRef> photoRef;
};

struct CapturedReceiptsFetch {
  int integrityFailedCount = 0;
  int needsKeyFetchCount = 0;
  QList<CapturedReceiptSummary> receipts;  // newest first
};

// The verified grantee list recorded here for a version, or none.
using CaptureGranteesForVersion = std::function<QFuture<std::optional<QList<SpkEscrowGrantee>>>(std::int64_t)>;

class CapturedReceiptsReader {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const PartitionRecordsTransport> records;
    std::shared_ptr<const OwnerDevicesTransport> ownerDevices;  // optional
    std::shared_ptr<const EnrollmentRingTransport> ring;        // optional
    std::optional<QString> accountLabel;                        // the signed-in e-mail
    std::shared_ptr<const ComputerClock> clock;
  };
  // Throws ArgumentError without the crypto library, records or clock.
  explicit CapturedReceiptsReader(Parts parts);

  // Fails with the error of a failed record read, owner-device listing or
  // key or list read; nothing is retried.
  [[nodiscard]] QFuture<CapturedReceiptsFetch> fetch(const QString& documentUid, const QString& ownerUid,
                                                     const QString& partitionId,
                                                     CapturePartitionKeyLookup keyForVersion,
                                                     CaptureGranteesForVersion granteesForVersion) const;

 private:
  Parts parts_;
};

// The row fields shown; none when "merchant" or "captured_currency" is
// present, not null and not text.
struct CapturedRowFields {
  std::optional<QString> merchant;
  std::optional<Decimal> capturedAmount;
  std::optional<QDate> capturedDate;
  std::optional<QString> capturedCurrency;
};
[[nodiscard]] std::optional<CapturedRowFields> capturedRowFields(const OrderedJson& row, const ComputerClock& clock);

// The row's "captureDeviceId": the inner none when absent or null, the
// outer none when of another type.
[[nodiscard]] std::optional<std::optional<QString>> capturedRowDeviceId(const OrderedJson& row);

// None for any missing or mistyped field or text that is not standard Base64.
[[nodiscard]] std::optional<BlobRef> capturePhotoRefFromRow(const OrderedJson& row);

}  // namespace pv
