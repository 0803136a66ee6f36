#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/owner_devices_transport.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;

const std::string kMarkers = "documents/doc1/partitions/p1/owner_devices/";

class OwnerDevices : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<OwnerDevicesTransport> owners = ownerDevicesTransportFor(access(), tokenGetter());

  QList<OwnerDeviceMarker> list() {
    return awaited(owners->listOwnerDevices(QStringLiteral("doc1"), kUid, QStringLiteral("p1")));
  }
};

TEST_F(OwnerDevices, MarkersAreListedAndDeleted) {
  EXPECT_TRUE(list().isEmpty());
  put(kMarkers + "dev-a", {{"deviceId", "dev-a"}, {"joinedAtMillis", 1700}});
  put(kMarkers + "dev-b", {{"deviceId", "dev-b"}, {"joinedAtMillis", 12.7}});
  EXPECT_THAT(list(), ElementsAre(OwnerDeviceMarker{QStringLiteral("dev-a"), 1700},
                                  OwnerDeviceMarker{QStringLiteral("dev-b"), 12}));

  awaited(owners->deleteOwnerDevice(QStringLiteral("dev-a"), QStringLiteral("doc1"), kUid, QStringLiteral("p1")));
  EXPECT_THAT(lastBatch(), ElementsAre("delete " + kMarkers + "dev-a"));
  EXPECT_FALSE(stored(kMarkers + "dev-a").has_value());
  put("devices/dev-a/push/fcm", {{"token", "opaque"}});
  awaited(owners->deleteDevicePushToken(QStringLiteral("dev-a"), kUid));
  EXPECT_THAT(lastBatch(), ElementsAre("delete devices/dev-a/push/fcm"));
  EXPECT_FALSE(stored("devices/dev-a/push/fcm").has_value());

  // Documents that are not there delete without error.
  awaited(owners->deleteOwnerDevice(QStringLiteral("dev-a"), QStringLiteral("doc1"), kUid, QStringLiteral("p1")));
  awaited(owners->deleteDevicePushToken(QStringLiteral("dev-a"), kUid));
}

TEST_F(OwnerDevices, OneMalformedMarkerFailsTheListing) {
  for (const FirestoreFields& bad : {FirestoreFields{{"deviceId", 7}, {"joinedAtMillis", 1}},
                                     FirestoreFields{{"deviceId", "dev-c"}, {"joinedAtMillis", "1"}},
                                     FirestoreFields{{"deviceId", "dev-c"}}}) {
    put(kMarkers + "dev-a", {{"deviceId", "dev-a"}, {"joinedAtMillis", 1700}});
    put(kMarkers + "dev-c", bad);
    EXPECT_THROW((void)list(), CloudDocumentShapeError);
  }
  store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, testing::FakeDocumentStore::kCommit);
  const RestTransportFailure failure = failureOf([&] { awaited(owners->deleteDevicePushToken(QStringLiteral("dev-a"), kUid)); });
  EXPECT_EQ(failure.label(), QStringLiteral("RestOwnerDevicesTransport.deleteDevicePushToken"));
}

}  // namespace
}  // namespace pv
