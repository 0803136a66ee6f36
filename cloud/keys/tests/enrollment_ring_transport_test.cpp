#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/sync_record_rest_write.h"
#include "cloud/keys/transports/transport_selection.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;

const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");

QString b64(char fill, int size = 32) { return QString::fromLatin1(QByteArray(size, fill).toBase64()); }

FirestoreFields ringDoc(const QString& id = kDevice) {
  return {{"deviceId", id},    {"pubkey", b64('p')}, {"signPubkey", b64('s')},   {"model", "ThinkPad"},
          {"os", "Linux"},     {"enrolledAt", 17},   {"status", "active"},       {"accountKeyVersion", 1},
          {"name", "Desk"},    {"appKind", "loftdesk-desktop"}};
}

FirestoreFields with(FirestoreFields fields, const char* name, FirestoreValue value) {
  fields.set(QString::fromLatin1(name), std::move(value));
  return fields;
}

class Ring : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<EnrollmentRingTransport> ring = enrollmentRingTransportFor(access(), tokenGetter());
  std::string device = "devices/" + kDevice.toStdString();
};

TEST_F(Ring, APendingDeviceCarriesItsDefaultNameAndThisEditionsAppKind) {
  awaited(ring->createPendingDevice({kDevice, 1700000000000, QStringLiteral("ThinkPad"),
                                     QString::fromLatin1(kThisDesktopOs), QByteArray(32, 'p'), QByteArray(32, 's')},
                                    kUid));
  EXPECT_THAT(lastBatch(), ElementsAre("set " + device + " [deviceId,pubkey,signPubkey,model,os,enrolledAt,status,"
                                                         "name,appKind]"));
  const FirestoreFields stored = *this->stored(device);
  EXPECT_EQ(*stored.find(QStringLiteral("os")), FirestoreValue("Linux"));
  EXPECT_EQ(*stored.find(QStringLiteral("appKind")), FirestoreValue("loftdesk-desktop"));
  EXPECT_EQ(*stored.find(QStringLiteral("status")), FirestoreValue("pending"));

  const std::optional<DeviceEnrollmentRecord> record = awaited(ring->fetchDevice(kDevice, kUid));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->boxPublicKey, QByteArray(32, 'p'));
  EXPECT_EQ(record->appKind, RingAppKind::loftdeskDesktop);
  EXPECT_EQ(record->name, *stored.find(QStringLiteral("name"))->as<QString>());
}

TEST_F(Ring, UpdatesChangeOnlyTheirFieldsAndNeedTheDocument) {
  put(device, with(ringDoc(), "status", "pending"));
  awaited(ring->activateDevice(2, kDevice, kUid));
  EXPECT_THAT(lastBatch(), ElementsAre("update !exists " + device + " [status,accountKeyVersion]"));
  awaited(ring->renameDevice(kDevice, QStringLiteral("Kitchen"), kUid));
  awaited(ring->backfillAppKind(kDevice, kUid));
  awaited(ring->revokeDevice(kDevice, kUid));
  FirestoreFields expected = with(with(with(ringDoc(), "accountKeyVersion", 2), "name", "Kitchen"), "status", "revoked");
  EXPECT_EQ(stored(device), expected);

  const std::string other = "devices/ffffffffffffffffffffffffffffffff";
  const struct {
    const char* label;
    std::function<void()> call;
  } updates[] = {
      {"revokeDevice", [&] { awaited(ring->revokeDevice(QStringLiteral("ffffffffffffffffffffffffffffffff"), kUid)); }},
      {"renameDevice",
       [&] { awaited(ring->renameDevice(QStringLiteral("ffffffffffffffffffffffffffffffff"), QStringLiteral("x"), kUid)); }},
      {"activateDevice",
       [&] { awaited(ring->activateDevice(1, QStringLiteral("ffffffffffffffffffffffffffffffff"), kUid)); }},
  };
  for (const auto& u : updates) {
    const RestTransportFailure failure = failureOf(u.call);
    EXPECT_EQ(failure.label(), QStringLiteral("RestEnrollmentRingTransport.") + QString::fromLatin1(u.label));
    EXPECT_EQ(failure.kind(), FirestoreFailureKind::notFound);
    EXPECT_EQ(stored(other), std::nullopt);
  }
}

TEST_F(Ring, UndecodableDocumentsAreReportedWithTheirRevokeFlag) {
  put("devices/a", ringDoc(QStringLiteral("a")));
  put("devices/b", with(ringDoc(QStringLiteral("b")), "pubkey", "not base64!"));
  put("devices/c", with(with(ringDoc(QStringLiteral("c")), "pubkey", 7), "colour", "red"));
  put("devices/d", with(with(ringDoc(QStringLiteral("d")), "enrolledAt", 12.9), "name", 5));

  const RingDeviceList list = awaited(ring->listDevicesReporting(kUid));
  ASSERT_EQ(list.records.size(), 2U);
  EXPECT_EQ(list.records[1].deviceId, QStringLiteral("d"));
  EXPECT_EQ(list.records[1].enrolledAt, 12);
  EXPECT_EQ(list.records[1].name, std::nullopt);
  EXPECT_THAT(list.undecodable,
              ElementsAre(UndecodableRingDevice{QStringLiteral("b"), QStringLiteral("active"), QStringLiteral("Desk"), true},
                          UndecodableRingDevice{QStringLiteral("c"), QStringLiteral("active"), QStringLiteral("Desk"), false}));
  EXPECT_THROW(awaited(ring->listDevices(kUid)), CloudDocumentShapeError);

  EXPECT_EQ(awaited(ring->fetchDeviceReporting(QStringLiteral("b"), kUid)).undecodable, list.undecodable[0]);
  EXPECT_THROW(awaited(ring->fetchDevice(QStringLiteral("b"), kUid)), CloudDocumentShapeError);
  const RingDeviceFetch missing = awaited(ring->fetchDeviceReporting(QStringLiteral("z"), kUid));
  EXPECT_FALSE(missing.record || missing.undecodable);
  EXPECT_EQ(awaited(ring->fetchDevice(QStringLiteral("z"), kUid)), std::nullopt);
}

TEST(RingDocuments, WhatTheRemovalAccepts) {
  const struct {
    const char* what;
    FirestoreFields fields;
    bool accepted;
  } cases[] = {
      {"well formed", ringDoc(), true},
      {"any status", with(ringDoc(), "status", 3), true},
      {"real enrolledAt", with(ringDoc(), "enrolledAt", 1.5), true},
      {"an extra field", with(ringDoc(), "extra", 1), false},
      {"another id", with(ringDoc(), "deviceId", "other"), false},
      {"a long model", with(ringDoc(), "model", QString(129, u'm')), false},
      {"a model of 128", with(ringDoc(), "model", QString(128, u'm')), true},
      {"a text enrolledAt", with(ringDoc(), "enrolledAt", "17"), false},
      {"version 0", with(ringDoc(), "accountKeyVersion", 0), false},
      {"a real version", with(ringDoc(), "accountKeyVersion", 1.0), false},
      {"an empty name", with(ringDoc(), "name", ""), false},
      {"a name of 65", with(ringDoc(), "name", QString(65, u'n')), false},
      {"an unknown app kind", with(ringDoc(), "appKind", "Loftdesk-desktop"), false},
      {"no os", FirestoreFields{{"deviceId", kDevice}, {"pubkey", "x"}, {"signPubkey", "y"}, {"model", ""},
                                {"enrolledAt", 1}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ringDocAcceptsRevoke(kDevice, c.fields), c.accepted) << c.what;
}

TEST_F(Ring, TheGenesisBatchIsWonLostOrUnknownAndAllOrNothing) {
  GenesisRootBatch batch{1, 1700000000000, kDevice, QByteArray(64, 'e'), QByteArray(32, 'k'), QByteArray(64, 'g'),
                         QByteArray(80, 'w')};
  // No ring document: the activation fails, so nothing lands.
  EXPECT_EQ(awaited(ring->writeGenesisRootBatch(batch, kUid)), GenesisRootBatchResult::unknown);
  EXPECT_TRUE(storedPaths().empty());

  put(device, with(ringDoc(), "status", "pending"));
  EXPECT_EQ(awaited(ring->writeGenesisRootBatch(batch, kUid)), GenesisRootBatchResult::won);
  EXPECT_THAT(lastBatch(),
              ElementsAre("set escrowPublicKey/1 [escrowPublicKey,accountKeyVersion,createdAt,signerDeviceId,provenanceSig]",
                          "set wrapped_privkeys/" + kDevice.toStdString() +
                              "/versions/1 [deviceId,accountKeyVersion,sealed,createdAt,approverDeviceId,provenanceSig]",
                          "update !exists " + device + " [status,accountKeyVersion]"));

  // Another device's root is there and the rules keep it.
  store.addCreateOnly("sync_docs/[^/]+/escrowPublicKey/.*");
  EXPECT_EQ(awaited(ring->writeGenesisRootBatch(batch, kUid)), GenesisRootBatchResult::lost);
}

TEST_F(Ring, ApprovalKeysWriteOnlyTheGivenDeliveries) {
  ApprovalKeys keys;
  keys.approverDeviceId = QStringLiteral("approver");
  keys.receivingDeviceId = kDevice;
  keys.createdAt = 5;
  EXPECT_THROW((void)ring->writeApprovalKeys(keys, kUid), ArgumentError);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), 0);

  keys.cabinet = ApprovalKeyDocument{3, QByteArray(48, 'c'), QByteArray(64, 'x')};
  awaited(ring->writeApprovalKeys(keys, kUid));
  const std::string cabinet = "wrapped_cabinet_keys/" + kDevice.toStdString() + "/versions/3";
  EXPECT_THAT(lastBatch(), ElementsAre("set " + cabinet + " [deviceId,keyVersion,sealed,createdAt,approverDeviceId,"
                                                          "provenanceSig]"));
  EXPECT_EQ(awaited(ring->fetchWrappedCabinetKeyAtVersion(kDevice, 3, kUid)),
            (WrappedKeyWire{3, QByteArray(48, 'c'), QStringLiteral("approver"), QByteArray(64, 'x')}));
  EXPECT_EQ(awaited(ring->fetchWrappedAnchorKeyAtVersion(kDevice, 3, kUid)), std::nullopt);

  put("wrapped_anchor_keys/" + kDevice.toStdString() + "/versions/1", {{"keyVersion", "1"}});
  EXPECT_THROW(awaited(ring->fetchWrappedAnchorKeyAtVersion(kDevice, 1, kUid)), CloudDocumentShapeError);
}

TEST(TransportSelection, TheRestTwinIsBuiltAndNativeDefaultsAreRefused) {
  const FirestoreAccess access{QUrl(QStringLiteral("https://store.invalid")), QStringLiteral("p"), false};
  const IdTokenGetter token = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
  EXPECT_NE(dynamic_cast<RestEnrollmentRingTransport*>(enrollmentRingTransportFor(access, token).get()), nullptr);
  try {
    nativeDefaultFor(QStringLiteral("CapturePartitionGenesisService.ringTransport"));
    ADD_FAILURE() << "no failure";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "CapturePartitionGenesisService.ringTransport has no default on the REST arm (Windows, "
                               "Linux): pass the provider's transport (the native Firestore client does not exist "
                               "there).");
  }
}

TEST(SyncRecordRestWrite, TheScopeIsWrittenOnlyWhenSet) {
  RecordToWrite record;
  record.container.recordUid = QStringLiteral("r1");
  record.scope = {19700, QStringLiteral("0123456789abcdef0123456789abcdef")};
  const FirestoreWrite write = syncRecordRestWrite(QStringLiteral("sync_docs/u/documents/d"), record);
  const auto& set = std::get<FirestoreSetWrite>(write.kind());
  EXPECT_EQ(set.path, QStringLiteral("sync_docs/u/documents/d/records/r1"));
  EXPECT_EQ(set.serverTimeFields, QStringList{QStringLiteral("serverUpdatedAt")});
  EXPECT_EQ(*set.fields.find(QStringLiteral("date")), FirestoreValue(19700));
  EXPECT_EQ(set.fields.names().size(), 11);
  record.scope = {};
  EXPECT_FALSE(std::get<FirestoreSetWrite>(syncRecordRestWrite(QStringLiteral("p"), record).kind()).fields.contains(
      QStringLiteral("accountId")));
}

}  // namespace
}  // namespace pv
