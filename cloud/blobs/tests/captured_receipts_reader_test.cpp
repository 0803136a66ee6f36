#include "cloud/blobs/captured_receipts_reader.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTimeZone>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/blobs/tests/blob_fixture.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/calendar_day.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/local_day.h"

namespace pv {
namespace {

const QString kOwner = QStringLiteral("owner-1");
const QString kDoc = QStringLiteral("doc-1");
const QString kPartition = QStringLiteral("part-1");

class FakeRecords final : public PartitionRecordsTransport {
 public:
  std::vector<PartitionRecord> recent;
  bool fails = false;
  PartitionPageStream everyRecordPages(const QString&, const QString&, int, const QString&) const override {
    throw std::logic_error("not read");
  }
  QFuture<std::vector<PartitionRecord>> fetchRecent(const QString&, const QString&, const QString&) const override {
    if (fails) return QtFuture::makeExceptionalFuture<std::vector<PartitionRecord>>(
        std::make_exception_ptr(std::runtime_error("records down")));
    return QtFuture::makeReadyFuture(recent);
  }
  ChangeTokenStream watchForChanges(const QString&, const QString&, const QString&) const override {
    throw std::logic_error("not watched");
  }
};

class FakeOwnerDevices final : public OwnerDevicesTransport {
 public:
  QList<OwnerDeviceMarker> markers;
  bool fails = false;
  mutable int listings = 0;
  QFuture<QList<OwnerDeviceMarker>> listOwnerDevices(const QString&, const QString&, const QString&) const override {
    ++listings;
    if (fails) return QtFuture::makeExceptionalFuture<QList<OwnerDeviceMarker>>(
        std::make_exception_ptr(std::runtime_error("markers down")));
    QPromise<QList<OwnerDeviceMarker>> promise;
    promise.start();
    promise.addResult(markers);
    promise.finish();
    return promise.future();
  }
  QFuture<void> deleteOwnerDevice(const QString&, const QString&, const QString&, const QString&) const override {
    throw std::logic_error("writes nothing");
  }
  QFuture<void> deleteDevicePushToken(const QString&, const QString&) const override {
    throw std::logic_error("writes nothing");
  }
};

// Only lookups; every writing call is a fault of the reader.
class FakeRing final : public EnrollmentRingTransport {
 public:
  std::map<QString, DeviceEnrollmentRecord> devices;
  std::set<QString> failing;
  mutable std::map<QString, int> lookups;
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& id, const QString& uid) const override {
    if (uid != kOwner) throw std::logic_error("ring of another account");
    ++lookups[id];
    if (failing.contains(id)) {
      return QtFuture::makeExceptionalFuture<std::optional<DeviceEnrollmentRecord>>(
          std::make_exception_ptr(std::runtime_error("ring down")));
    }
    const auto found = devices.find(id);
    return QtFuture::makeReadyFuture(found == devices.end() ? std::optional<DeviceEnrollmentRecord>()
                                                            : std::optional(found->second));
  }
  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString&) const override {
    return fault<std::vector<DeviceEnrollmentRecord>>();
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString&) const override { return fault<RingDeviceList>(); }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString&, const QString&) const override {
    return fault<RingDeviceFetch>();
  }
  QFuture<void> createPendingDevice(const PendingDevice&, const QString&) const override { return fault<void>(); }
  QFuture<void> activateDevice(std::int64_t, const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> revokeDevice(const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> renameDevice(const QString&, const QString&, const QString&) const override { return fault<void>(); }
  QFuture<void> backfillAppKind(const QString&, const QString&) const override { return fault<void>(); }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch&, const QString&) const override {
    return fault<GenesisRootBatchResult>();
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys&, const QString&) const override { return fault<void>(); }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation&, const QString&) const override {
    return fault<void>();
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString&, std::int64_t,
                                                                              const QString&) const override {
    return fault<std::optional<WrappedAnchorKeyWire>>();
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString&, std::int64_t,
                                                                                const QString&) const override {
    return fault<std::optional<WrappedCabinetKeyWire>>();
  }

 private:
  template <class T>
  static QFuture<T> fault() {
    throw std::logic_error("not used by the reader");
  }
};

QByteArray devicePub(char fill) { return QByteArray(32, fill); }

DeviceEnrollmentRecord ringEntry(const QString& id, const QString& model, std::optional<QString> name) {
  DeviceEnrollmentRecord record;
  record.deviceId = id;
  record.model = model;
  record.name = std::move(name);
  return record;
}

class CapturedReceiptsReaderTest : public ::testing::Test {
 protected:
  CapturedReceiptsReaderTest() { testsupport::ensureApplication(); }

  static SecretBytes keyOf(std::uint32_t version) {
    return SecretBytes::copyOf(QByteArray(32, static_cast<char>('k' + version)));
  }
  [[nodiscard]] QString idOf(char fill) const { return captureDeviceIdFromPubKey(*sodium, devicePub(fill)); }

  void add(const OrderedJson& row, std::optional<QString> writer = std::nullopt, std::uint32_t version = 1,
           std::uint64_t millis = 1'700'000'000'000, bool deleted = false, bool wrongKey = false,
           const QString& type = QStringLiteral("TransactionAttachment")) {
    const SyncRecordMeta meta{QStringLiteral("r%1").arg(records->recent.size()), version, millis, deleted};
    const QByteArray aad = buildSharedPartitionRecordAad(3, kOwner, kDoc, kPartition, meta);
    records->recent.push_back(PartitionRecord{
        .container = encodeRecordWithAad(*sodium, keyOf(wrongKey ? version + 9 : version), aad, meta, type, row),
        .writerDeviceId = std::move(writer)});
  }

  CapturedReceiptsReader reader(bool withOwnerDevices = true,
                                std::optional<QString> account = QStringLiteral("me@example.com")) {
    return CapturedReceiptsReader({sodium, records, withOwnerDevices ? ownerDevices : nullptr, ring, account, clock});
  }

  QFuture<CapturedReceiptsFetch> fetchWith(const CapturedReceiptsReader& r) {
    return r.fetch(
        kDoc, kOwner, kPartition,
        [this](std::int64_t version) {
          ++keyReads[version];
          if (!heldVersions.contains(version)) return QtFuture::makeReadyFuture(std::shared_ptr<const SecretBytes>());
          return QtFuture::makeReadyFuture(
              std::make_shared<const SecretBytes>(keyOf(static_cast<std::uint32_t>(version))));
        },
        [this](std::int64_t version) {
          ++listReads[version];
          const auto found = grantees.find(version);
          return QtFuture::makeReadyFuture(found == grantees.end() ? std::optional<QList<SpkEscrowGrantee>>()
                                                                   : std::optional(found->second));
        });
  }
  CapturedReceiptsFetch fetch(bool withOwnerDevices = true,
                              std::optional<QString> account = QStringLiteral("me@example.com")) {
    return testsupport::awaitedBlob(fetchWith(reader(withOwnerDevices, std::move(account))));
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const ComputerClock> clock = std::make_shared<ZoneComputerClock>(QTimeZone::utc());
  std::shared_ptr<FakeRecords> records = std::make_shared<FakeRecords>();
  std::shared_ptr<FakeOwnerDevices> ownerDevices = std::make_shared<FakeOwnerDevices>();
  std::shared_ptr<FakeRing> ring = std::make_shared<FakeRing>();
  std::set<std::int64_t> heldVersions = {1};
  std::map<std::int64_t, QList<SpkEscrowGrantee>> grantees;
  std::map<std::int64_t, int> keyReads;
  std::map<std::int64_t, int> listReads;
};

TEST_F(CapturedReceiptsReaderTest, EmptyPartitionGivesNothing) {
  const CapturedReceiptsFetch got = fetch();
  EXPECT_EQ(got.integrityFailedCount, 0);
  EXPECT_EQ(got.needsKeyFetchCount, 0);
  EXPECT_TRUE(got.receipts.isEmpty());
}

TEST_F(CapturedReceiptsReaderTest, CountsWhatItCannotShow) {
  add({{"merchant", "Shown"}});
  add({{"merchant", "no key"}}, std::nullopt, 2);
  add({{"merchant", "no key, deleted"}}, std::nullopt, 2, 1, true);
  add({{"merchant", "forged"}}, std::nullopt, 1, 1, false, true);
  add({{"merchant", "forged, deleted"}}, std::nullopt, 1, 1, true, true);
  add({{"merchant", "deleted"}}, std::nullopt, 1, 1, true);
  add({{"merchant", "other type"}}, std::nullopt, 1, 1, false, false, QStringLiteral("Note"));
  add({{"merchant", 42}});
  add({{"merchant", "x"}, {"captured_currency", OrderedJson::array()}});
  add({{"merchant", "ids differ"}, {"captureDeviceId", "A"}}, QStringLiteral("B"));
  add({{"merchant", "only row id"}, {"captureDeviceId", "A"}});
  add({{"merchant", "only writer id"}}, QStringLiteral("B"));
  add({{"merchant", "id not text"}, {"captureDeviceId", 7}}, QStringLiteral("7"));
  const CapturedReceiptsFetch got = fetch();
  EXPECT_EQ(got.needsKeyFetchCount, 1);
  EXPECT_EQ(got.integrityFailedCount, 8);
  ASSERT_EQ(got.receipts.size(), 1);
  EXPECT_EQ(got.receipts[0].merchant, QStringLiteral("Shown"));
  EXPECT_EQ(got.receipts[0].captureDeviceLabel, QStringLiteral("Capture device not recorded"));
  EXPECT_EQ(keyReads, (std::map<std::int64_t, int>{{1, 1}, {2, 1}}));
}

TEST_F(CapturedReceiptsReaderTest, LabelsTheCapturingDevice) {
  const QString phone = idOf(1);
  const QString unnamed = idOf(2);
  const QString markerPhone = QStringLiteral("owner-phone-ABCDEF123456");
  const QString ringPhone = QStringLiteral("ring-phone-999888777");
  grantees[1] = {SpkEscrowGrantee{"g1", devicePub(1), QStringLiteral("  Kitchen\u202E  phone ")},
                 SpkEscrowGrantee{"g2", devicePub(2), QStringLiteral("\u200F ")}};
  ownerDevices->markers = {OwnerDeviceMarker{markerPhone, 1}};
  ring->devices[markerPhone] = ringEntry(markerPhone, "Pixel 8", "Work");
  ring->devices[ringPhone] = ringEntry(ringPhone, "iPhone", std::nullopt);
  heldVersions = {1, 2};
  struct Case {
    std::string name;
    std::uint32_t version;
    std::optional<QString> deviceId;
    QString label;
  };
  const std::vector<Case> cases = {
      {"grantee label cleaned and isolated", 1, phone, QStringLiteral("\u2068Kitchen phone\u2069")},
      {"grantee label empty once cleaned", 1, unnamed, QStringLiteral("Unnamed capture device")},
      {"owner phone by marker", 1, markerPhone,
       QStringLiteral("me@example.com \u00B7 \u2068Work\u2069 (\u2026123456)")},
      {"owner phone by ring, model as name", 1, ringPhone,
       QStringLiteral("me@example.com \u00B7 \u2068iPhone\u2069 (\u2026888777)")},
      {"listed version, unknown device", 1, QStringLiteral("stranger"), QStringLiteral("Capture device not recorded")},
      {"no list for the version", 2, phone, QStringLiteral("Capture device can't be checked on this computer")},
      {"owner phone, version without list", 2, ringPhone,
       QStringLiteral("me@example.com \u00B7 \u2068iPhone\u2069 (\u2026888777)")},
      {"nothing recorded", 1, std::nullopt, QStringLiteral("Capture device not recorded")},
  };
  std::uint64_t millis = 1'000'000;
  for (const Case& c : cases) {
    OrderedJson row{{"merchant", c.name}};
    if (c.deviceId) row["captureDeviceId"] = c.deviceId->toStdString();
    add(row, c.deviceId, c.version, millis--);
  }
  const CapturedReceiptsFetch got = fetch();
  EXPECT_EQ(got.integrityFailedCount, 0);
  ASSERT_EQ(got.receipts.size(), static_cast<qsizetype>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(got.receipts[static_cast<qsizetype>(i)].captureDeviceLabel, cases[i].label);
  }
  // Remembered per fetch: one list read per version, one listing, one ring
  // lookup per device.
  EXPECT_EQ(listReads, (std::map<std::int64_t, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(ownerDevices->listings, 1);
  EXPECT_EQ(ring->lookups[ringPhone], 1);
  EXPECT_EQ(ring->lookups.count(unnamed), 0u);
}

TEST_F(CapturedReceiptsReaderTest, OwnerLabelWithoutAccountOrRingRecord) {
  const QString markerPhone = QStringLiteral("marker-only-654321");
  const QString failing = QStringLiteral("ring-fails-1");
  ownerDevices->markers = {OwnerDeviceMarker{markerPhone, 1}};
  ring->failing = {failing};
  add({{"captureDeviceId", markerPhone.toStdString()}}, markerPhone, 1, 20);
  add({{"captureDeviceId", failing.toStdString()}}, failing, 1, 10);
  const CapturedReceiptsFetch got = fetch(true, std::nullopt);
  ASSERT_EQ(got.receipts.size(), 2);
  EXPECT_EQ(got.receipts[0].captureDeviceLabel, QStringLiteral("this account \u00B7 that device (\u2026654321)"));
  EXPECT_EQ(got.receipts[1].captureDeviceLabel, QStringLiteral("Capture device can't be checked on this computer"));
}

TEST_F(CapturedReceiptsReaderTest, WithoutOwnerDevicesNoOwnerLookup) {
  ring->devices["ring-phone"] = ringEntry("ring-phone", "iPhone", std::nullopt);
  add({{"captureDeviceId", "ring-phone"}}, QStringLiteral("ring-phone"));
  const CapturedReceiptsFetch got = fetch(false);
  ASSERT_EQ(got.receipts.size(), 1);
  EXPECT_EQ(got.receipts[0].captureDeviceLabel, QStringLiteral("Capture device can't be checked on this computer"));
  EXPECT_TRUE(ring->lookups.empty());
}

TEST_F(CapturedReceiptsReaderTest, FailedReadsFailTheFetch) {
  records->fails = true;
  EXPECT_STREQ(testsupport::failureOfBlob<std::runtime_error>(fetchWith(reader())).what(), "records down");
  records->fails = false;
  ownerDevices->fails = true;
  add({{"captureDeviceId", "someone"}}, QStringLiteral("someone"));
  EXPECT_STREQ(testsupport::failureOfBlob<std::runtime_error>(fetchWith(reader())).what(), "markers down");
}

TEST_F(CapturedReceiptsReaderTest, SummariesNewestFirstWithTheirFields) {
  add({{"merchant", "older"}, {"captured_amount", "12.50"}, {"captured_currency", "EUR"},
       {"captured_date", storedSecondsOfCalendarDay(2024, 3, 9)}},
      std::nullopt, 1, 1000);
  add({{"merchant", "newest"}, {"captured_amount", "twelve"}, {"captured_date", "2024-03-09"}}, std::nullopt, 1,
      3000);
  add({{"captured_amount", 12.5}, {"merchant", nullptr}}, std::nullopt, 1, 2000);
  const CapturedReceiptsFetch got = fetch();
  ASSERT_EQ(got.receipts.size(), 3);
  EXPECT_EQ(got.receipts[0].merchant, QStringLiteral("newest"));
  EXPECT_FALSE(got.receipts[0].capturedAmount.has_value());
  EXPECT_FALSE(got.receipts[0].capturedDate.has_value());
  EXPECT_FALSE(got.receipts[1].merchant.has_value());
  EXPECT_FALSE(got.receipts[1].capturedAmount.has_value());
  const CapturedReceiptSummary& older = got.receipts[2];
  EXPECT_EQ(older.capturedAmount, Decimal::parse("12.5"));
  EXPECT_EQ(older.capturedCurrency, QStringLiteral("EUR"));
  EXPECT_EQ(older.capturedDate, QDate(2024, 3, 9));
  EXPECT_EQ(older.capturedAt.toMSecsSinceEpoch(), 1000);
  EXPECT_EQ(older.capturedAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(older.recordUid, QStringLiteral("r0"));
  EXPECT_EQ(older.keyVersion, 1u);
}

OrderedJson photoRow() {
  return {{"blob_id", "abc_DEF-123"},       {"blob_content_length", 26'214'400},
          {"blob_content_type", "image/jpeg"}, {"blob_wrap_v", 1},
          {"blob_wrap_nonce", "AAEC"},         {"blob_wrapped_key", "AwQF"},
          {"blob_base_nonce", ""}};
}

TEST(CapturePhotoRefTest, ReadsAReferenceWithinItsBounds) {
  const std::optional<BlobRef> ref = capturePhotoRefFromRow(photoRow());
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(*ref, (BlobRef{"abc_DEF-123", 26'214'400, "image/jpeg", 1, QByteArray("\x00\x01\x02", 3),
                           QByteArray("\x03\x04\x05", 3), QByteArray()}));
  struct Case {
    std::string name;
    const char* key;
    OrderedJson value;
  };
  const std::vector<Case> noReference = {
      {"one byte too long", "blob_content_length", 26'214'401},
      {"negative length", "blob_content_length", -1},
      {"fractional length", "blob_content_length", 10.5},
      {"length as text", "blob_content_length", "10"},
      {"empty blob id", "blob_id", ""},
      {"blob id with a slash", "blob_id", "a/b"},
      {"blob id of 129", "blob_id", std::string(129, 'a')},
      {"blob id not text", "blob_id", 5},
      {"content type missing", "blob_content_type", nullptr},
      {"wrap version as text", "blob_wrap_v", "1"},
      {"nonce not base64", "blob_wrap_nonce", "A*=="},
      {"url-safe base64", "blob_wrapped_key", "_-8="},
      {"non-ascii base64", "blob_base_nonce", "\xC3\xA9"},
      {"nonce not text", "blob_base_nonce", 1},
  };
  for (const Case& c : noReference) {
    SCOPED_TRACE(c.name);
    OrderedJson row = photoRow();
    if (c.value.is_null()) {
      row.erase(c.key);
    } else {
      row[c.key] = c.value;
    }
    EXPECT_FALSE(capturePhotoRefFromRow(row).has_value());
  }
  OrderedJson longest = photoRow();
  longest["blob_id"] = std::string(128, 'z');
  longest["blob_content_length"] = 0;
  EXPECT_TRUE(capturePhotoRefFromRow(longest).has_value());
  EXPECT_FALSE(capturePhotoRefFromRow(OrderedJson::array()).has_value());
}

}  // namespace
}  // namespace pv
