#include "cloud/blobs/captured_receipts_reader.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cloud/blobs/capturer_card.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/calendar_day.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/local_day.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

const OrderedJson* member(const OrderedJson& row, const char* key) {
  if (!row.is_object()) return nullptr;
  const auto found = row.find(key);
  return found == row.end() ? nullptr : &*found;
}

std::optional<QString> textOf(const OrderedJson* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<qint64> integerOf(const OrderedJson* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// Absent and null are none; another type is a fault.
bool optionalTextField(const OrderedJson& row, const char* key, std::optional<QString>& out) {
  const OrderedJson* value = member(row, key);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = QString::fromStdString(value->get_ref<const std::string&>());
  return true;
}

std::optional<QByteArray> base64Of(const OrderedJson* value) {
  const std::optional<QString> text = textOf(value);
  if (!text) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::Base64Encoding |
                                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Text outside Latin-1 would have been changed by the conversion.
  if (!decoded || QString::fromLatin1(text->toLatin1()) != *text) return std::nullopt;
  return std::move(*decoded);
}

const QString kNotRecorded = QStringLiteral("Capture device not recorded");
const QString kUncheckable = QStringLiteral("Capture device can't be checked on this computer");
const QString kUnnamed = QStringLiteral("Unnamed capture device");

// One opened record waiting for its device label.
struct OpenedReceipt {
  CapturedReceiptSummary summary;
  std::optional<QString> rowDeviceId;
  std::optional<QString> writerDeviceId;
  std::uint64_t updatedAtMillis = 0;
};

using RingLookup = std::optional<DeviceEnrollmentRecord>;

class FetchRun : public std::enable_shared_from_this<FetchRun> {
 public:
  FetchRun(CapturedReceiptsReader::Parts parts, QString documentUid, QString ownerUid, QString partitionId,
           CapturePartitionKeyLookup keyForVersion, CaptureGranteesForVersion granteesForVersion)
      : parts_(std::move(parts)),
        documentUid_(std::move(documentUid)),
        ownerUid_(std::move(ownerUid)),
        partitionId_(std::move(partitionId)),
        keyForVersion_(std::move(keyForVersion)),
        granteesForVersion_(std::move(granteesForVersion)) {}

  QFuture<CapturedReceiptsFetch> start() {
    auto self = shared_from_this();
    return thenOn(app(), parts_.records->fetchRecent(documentUid_, ownerUid_, partitionId_),
                  [self](const std::vector<PartitionRecord>& records) {
                    self->group(records);
                    return self->openGroup(0);
                  });
  }

 private:
  void group(const std::vector<PartitionRecord>& records) {
    std::map<std::uint32_t, std::size_t> indexOf;
    for (const PartitionRecord& record : records) {
      const auto [at, added] = indexOf.try_emplace(record.container.keyVersion, groups_.size());
      if (added) groups_.emplace_back();
      groups_[at->second].push_back(record);
    }
  }

  QFuture<CapturedReceiptsFetch> openGroup(std::size_t index) {
    if (index == groups_.size()) return labelNext(0);
    auto self = shared_from_this();
    const std::int64_t version = groups_[index].front().container.keyVersion;
    return thenOn(app(), keyForVersion_(version), [self, index](const std::shared_ptr<const SecretBytes>& key) {
      self->decodeGroup(index, key);
      return self->openGroup(index + 1);
    });
  }

  // The key is held only for this call.
  void decodeGroup(std::size_t index, const std::shared_ptr<const SecretBytes>& key) {
    const std::vector<PartitionRecord>& records = groups_[index];
    if (!key) {
      result_.needsKeyFetchCount +=
          static_cast<int>(std::count_if(records.begin(), records.end(), [](const PartitionRecord& record) {
            return !record.container.deletedAt;
          }));
      return;
    }
    for (const PartitionRecord& record : records) {
      const SyncRecordDecodeResult opened = decodeSharedPartitionRecord(*parts_.sodium, record.container, *key,
                                                                        ownerUid_, documentUid_, partitionId_);
      const auto* decoded = std::get_if<SyncRecordDecoded>(&opened);
      if (decoded == nullptr) {
        ++result_.integrityFailedCount;
        continue;
      }
      if (record.container.deletedAt || decoded->recordType != QLatin1String("TransactionAttachment")) continue;
      const std::optional<CapturedRowFields> fields = capturedRowFields(decoded->row, *parts_.clock);
      const std::optional<std::optional<QString>> rowDeviceId = capturedRowDeviceId(decoded->row);
      if (!fields || !rowDeviceId) {
        ++result_.integrityFailedCount;
        continue;
      }
      OpenedReceipt receipt;
      receipt.summary.merchant = fields->merchant;
      receipt.summary.capturedAmount = fields->capturedAmount;
      receipt.summary.capturedDate = fields->capturedDate;
      receipt.summary.capturedCurrency = fields->capturedCurrency;
      receipt.updatedAtMillis = record.container.updatedAtMillis;
      receipt.summary.capturedAt = QDateTime::fromMSecsSinceEpoch(
          static_cast<qint64>(std::min<std::uint64_t>(receipt.updatedAtMillis,
                                                      static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))));
      receipt.summary.recordUid = record.container.recordUid;
      receipt.summary.keyVersion = record.container.keyVersion;
      receipt.summary.photoRef = capturePhotoRefFromRow(decoded->row);
      receipt.rowDeviceId = *rowDeviceId;
      receipt.writerDeviceId = record.writerDeviceId;
      opened_.push_back(std::move(receipt));
    }
  }

  QFuture<CapturedReceiptsFetch> labelNext(std::size_t index) {
    if (index == opened_.size()) return QtFuture::makeReadyFuture(finish());
    OpenedReceipt& receipt = opened_[index];
    if (!receipt.rowDeviceId && !receipt.writerDeviceId) {
      keep(index, kNotRecorded);
      return labelNext(index + 1);
    }
    if (receipt.rowDeviceId != receipt.writerDeviceId) {
      ++result_.integrityFailedCount;
      return labelNext(index + 1);
    }
    auto self = shared_from_this();
    return thenOn(app(), labelFor(*receipt.rowDeviceId, receipt.summary.keyVersion),
                  [self, index](const QString& label) {
                    self->keep(index, label);
                    return self->labelNext(index + 1);
                  });
  }

  void keep(std::size_t index, const QString& label) {
    opened_[index].summary.captureDeviceLabel = label;
    shown_.push_back(index);
  }

  CapturedReceiptsFetch finish() {
    std::stable_sort(shown_.begin(), shown_.end(), [this](std::size_t a, std::size_t b) {
      return opened_[a].updatedAtMillis > opened_[b].updatedAtMillis;
    });
    for (std::size_t index : shown_) result_.receipts.append(opened_[index].summary);
    return result_;
  }

  QFuture<std::optional<QList<SpkEscrowGrantee>>> granteesFor(std::int64_t version) {
    if (const auto found = grantees_.find(version); found != grantees_.end()) {
      return QtFuture::makeReadyFuture(found->second);
    }
    auto self = shared_from_this();
    return thenOn(app(), granteesForVersion_(version),
                  [self, version](const std::optional<QList<SpkEscrowGrantee>>& list) {
                    self->grantees_.insert_or_assign(version, list);
                    return list;
                  });
  }

  QFuture<QString> labelFor(const QString& deviceId, std::int64_t version) {
    auto self = shared_from_this();
    return thenOn(app(), granteesFor(version),
                  [self, deviceId](const std::optional<QList<SpkEscrowGrantee>>& list) -> QFuture<QString> {
                    if (list) {
                      for (const SpkEscrowGrantee& grantee : *list) {
                        if (grantee.granteeDevicePubKey.size() != 32) continue;
                        if (captureDeviceIdFromPubKey(*self->parts_.sodium, grantee.granteeDevicePubKey) != deviceId) {
                          continue;
                        }
                        const std::optional<QString> cleaned = cleanCaptureDeviceLabel(grantee.label);
                        return QtFuture::makeReadyFuture(cleaned && !cleaned->isEmpty() ? isolateName(*cleaned)
                                                                                        : kUnnamed);
                      }
                    }
                    const QString fallback = list ? kNotRecorded : kUncheckable;
                    if (!self->parts_.ownerDevices) return QtFuture::makeReadyFuture(fallback);
                    return thenOn(app(), self->isOwnerPhone(deviceId),
                                  [self, deviceId, fallback](bool owner) -> QFuture<QString> {
                                    if (!owner) return QtFuture::makeReadyFuture(fallback);
                                    return thenOn(app(), self->ringRecord(deviceId),
                                                  [self, deviceId](const RingLookup& record) {
                                                    return self->ownerDeviceLabel(deviceId, record);
                                                  });
                                  });
                  });
  }

  QFuture<bool> isOwnerPhone(const QString& deviceId) {
    auto self = shared_from_this();
    QFuture<std::set<QString>> ids;
    if (ownerIds_) {
      ids = QtFuture::makeReadyFuture(*ownerIds_);
    } else {
      ids = thenOn(app(), parts_.ownerDevices->listOwnerDevices(documentUid_, ownerUid_, partitionId_),
                   [self](const QList<OwnerDeviceMarker>& markers) {
                     std::set<QString> set;
                     for (const OwnerDeviceMarker& marker : markers) set.insert(marker.deviceId);
                     self->ownerIds_ = set;
                     return set;
                   });
    }
    return thenOn(app(), ids, [self, deviceId](const std::set<QString>& set) -> QFuture<bool> {
      if (set.contains(deviceId)) return QtFuture::makeReadyFuture(true);
      return thenOn(app(), self->ringRecord(deviceId), [](const RingLookup& record) { return record.has_value(); });
    });
  }

  // Remembered per fetch; a failed lookup counts as no record.
  QFuture<RingLookup> ringRecord(const QString& deviceId) {
    if (const auto found = ring_.find(deviceId); found != ring_.end()) return QtFuture::makeReadyFuture(found->second);
    if (!parts_.ring) {
      ring_.insert_or_assign(deviceId, std::nullopt);
      return QtFuture::makeReadyFuture(RingLookup{});
    }
    auto self = shared_from_this();
    QFuture<RingLookup> asked;
    try {
      asked = parts_.ring->fetchDevice(deviceId, ownerUid_);
    } catch (...) {
      asked = QtFuture::makeExceptionalFuture<RingLookup>(std::current_exception());
    }
    return continueOn(app(), asked, [self, deviceId](const QFuture<RingLookup>& ended) {
      const RingLookup record = holdsValue(ended) ? ended.result() : RingLookup{};
      self->ring_.insert_or_assign(deviceId, record);
      return record;
    });
  }

  // The ring name comes from that device, so it is isolated.
  QString ownerDeviceLabel(const QString& deviceId, const RingLookup& record) const {
    const QString name = record ? isolateName(ringDeviceDisplayName(record->model, record->name))
                                : QStringLiteral("that device");
    return parts_.accountLabel.value_or(QStringLiteral("this account")) + QStringLiteral(" \u00B7 ") + name +
           QStringLiteral(" (\u2026") + shortRingDeviceId(deviceId) + QStringLiteral(")");
  }

  CapturedReceiptsReader::Parts parts_;
  QString documentUid_;
  QString ownerUid_;
  QString partitionId_;
  CapturePartitionKeyLookup keyForVersion_;
  CaptureGranteesForVersion granteesForVersion_;
  std::vector<std::vector<PartitionRecord>> groups_;
  std::vector<OpenedReceipt> opened_;
  std::vector<std::size_t> shown_;
  std::map<std::int64_t, std::optional<QList<SpkEscrowGrantee>>> grantees_;
  std::optional<std::set<QString>> ownerIds_;
  std::map<QString, RingLookup> ring_;
  CapturedReceiptsFetch result_;
};

}  // namespace

CapturedReceiptsReader::CapturedReceiptsReader(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.sodium || !parts_.records || !parts_.clock) {
    throw ArgumentError("parts", "the crypto library, the records transport and the clock are required");
  }
}

QFuture<CapturedReceiptsFetch> CapturedReceiptsReader::fetch(const QString& documentUid, const QString& ownerUid,
                                                             const QString& partitionId,
                                                             CapturePartitionKeyLookup keyForVersion,
                                                             CaptureGranteesForVersion granteesForVersion) const {
  return std::make_shared<FetchRun>(parts_, documentUid, ownerUid, partitionId, std::move(keyForVersion),
                                    std::move(granteesForVersion))
      ->start();
}

std::optional<CapturedRowFields> capturedRowFields(const OrderedJson& row, const ComputerClock& clock) {
  CapturedRowFields fields;
  if (!optionalTextField(row, "merchant", fields.merchant)) return std::nullopt;
  if (!optionalTextField(row, "captured_currency", fields.capturedCurrency)) return std::nullopt;
  if (const OrderedJson* amount = member(row, "captured_amount"); amount != nullptr && amount->is_string()) {
    fields.capturedAmount = Decimal::parse(amount->get_ref<const std::string&>());
  }
  if (const std::optional<qint64> stored = integerOf(member(row, "captured_date"));
      stored && *stored >= kFirstStoredDaySecond && *stored <= kLastStoredDaySecond) {
    const QDate day = calendarDayOfStoredSeconds(*stored, clock);
    if (day.isValid()) fields.capturedDate = day;
  }
  return fields;
}

std::optional<std::optional<QString>> capturedRowDeviceId(const OrderedJson& row) {
  std::optional<QString> id;
  if (!optionalTextField(row, "captureDeviceId", id)) return std::nullopt;
  return id;
}

std::optional<BlobRef> capturePhotoRefFromRow(const OrderedJson& row) {
  static const QRegularExpression blobIdPattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  const std::optional<QString> blobId = textOf(member(row, "blob_id"));
  if (!blobId || !blobIdPattern.match(*blobId).hasMatch()) return std::nullopt;
  const std::optional<qint64> length = integerOf(member(row, "blob_content_length"));
  if (!length || *length < 0 || *length > kCapturePhotoMaxContentLength) return std::nullopt;
  const std::optional<QString> contentType = textOf(member(row, "blob_content_type"));
  const std::optional<qint64> wrapVersion = integerOf(member(row, "blob_wrap_v"));
  if (!contentType || !wrapVersion) return std::nullopt;
  std::optional<QByteArray> wrapNonce = base64Of(member(row, "blob_wrap_nonce"));
  std::optional<QByteArray> wrappedKey = base64Of(member(row, "blob_wrapped_key"));
  std::optional<QByteArray> baseNonce = base64Of(member(row, "blob_base_nonce"));
  if (!wrapNonce || !wrappedKey || !baseNonce) return std::nullopt;
  return BlobRef{.blobId = *blobId,
                 .contentLength = *length,
                 .contentType = *contentType,
                 .wrapVersion = *wrapVersion,
                 .wrapNonce = std::move(*wrapNonce),
                 .wrappedKey = std::move(*wrappedKey),
                 .baseNonce = std::move(*baseNonce)};
}

}  // namespace pv
