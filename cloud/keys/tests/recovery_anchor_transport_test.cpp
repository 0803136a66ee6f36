#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "cloud/testing/recording_message_handler.h"

namespace pv {
namespace {

using testsupport::awaited;

AnchorBeacon beaconOf(std::int64_t counter) {
  return AnchorBeacon{2, 1, counter, {counter, {{3, QStringLiteral("doc-a")}, {1, QStringLiteral("doc-b")}}},
                      QByteArray(32, 'm'), QByteArray(32, 'd')};
}

std::vector<std::int64_t> countersOf(const QList<AnchorBeacon>& beacons) {
  std::vector<std::int64_t> counters;
  for (const AnchorBeacon& beacon : beacons) counters.push_back(beacon.counter);
  return counters;
}

class RecoveryAnchors : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<RecoveryAnchorTransport> anchors = recoveryAnchorTransportFor(access(), tokenGetter());

  void putBeacon(const std::string& id, const FirestoreFields& fields) { put("recovery_anchor/" + id, fields); }
  QList<AnchorBeacon> fetch() { return awaited(anchors->fetchAnchorsDescending(RecoveryAnchorTransport::kBeaconLimit, kUid)); }
};

TEST_F(RecoveryAnchors, TheNewest64ComeHighestCounterFirst) {
  EXPECT_TRUE(fetch().isEmpty());
  for (std::int64_t counter = 1; counter <= 70; ++counter) putBeacon(std::to_string(counter), anchorBeaconToMap(beaconOf(counter)));
  const QList<AnchorBeacon> beacons = fetch();
  std::vector<std::int64_t> expected;
  for (std::int64_t counter = 70; counter >= 7; --counter) expected.push_back(counter);
  EXPECT_EQ(countersOf(beacons), expected);
  EXPECT_EQ(beacons.front(), beaconOf(70));
}

TEST_F(RecoveryAnchors, FloorEntriesComeInDocumentOrderWhateverTheStoreGives) {
  FirestoreFields fields = anchorBeaconToMap(beaconOf(1));
  fields.set("floorSeed", FirestoreFields{{"manifestVersion", 1}, {"deks", FirestoreFields{{"b-doc", 1}, {"a-doc", 2}}}});
  putBeacon("1", fields);
  const QList<AnchorBeacon> beacons = fetch();
  ASSERT_EQ(beacons.size(), 1);
  EXPECT_EQ(beacons[0].floorSeed.entries,
            (QList<AnchorBeaconFloorEntry>{{2, QStringLiteral("a-doc")}, {1, QStringLiteral("b-doc")}}));
}

TEST_F(RecoveryAnchors, UndecodableBeaconsAreSkippedWithADiagnosticLine) {
  const testing::RecordingMessageHandler log;
  FirestoreFields badMac = anchorBeaconToMap(beaconOf(4));
  badMac.set("mac", "not base64!");
  FirestoreFields textCounter = anchorBeaconToMap(beaconOf(3));
  textCounter.set("counter", "3");
  putBeacon("5", anchorBeaconToMap(beaconOf(5)));
  putBeacon("4", badMac);
  putBeacon("3", textCounter);
  // Stored under another id: the counter field counts, in the query's order.
  putBeacon("2", anchorBeaconToMap(beaconOf(9)));

  EXPECT_EQ(countersOf(fetch()), (std::vector<std::int64_t>{9, 5}));
  QStringList skipped;
  for (const QString& line : log.lines()) {
    if (line.contains(QStringLiteral("RestRecoveryAnchorTransport: recovery_anchor "))) skipped.append(line);
    EXPECT_FALSE(line.contains(QString::fromLatin1(QByteArray(32, 'm').toBase64()))) << line.toStdString();
  }
  skipped.sort();
  ASSERT_EQ(skipped.size(), 2);
  EXPECT_TRUE(skipped[0].contains(QStringLiteral("recovery_anchor u1/3 failed to decode (counter"))) << skipped[0].toStdString();
  EXPECT_TRUE(skipped[1].contains(QStringLiteral("recovery_anchor u1/4 failed to decode (mac"))) << skipped[1].toStdString();
  EXPECT_TRUE(skipped[1].endsWith(QStringLiteral(") — skipped.")));
}

TEST_F(RecoveryAnchors, AFailedQueryFailsTheCall) {
  store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, testing::FakeDocumentStore::kRunQuery);
  const RestTransportFailure failure = failureOf([&] { (void)fetch(); });
  EXPECT_EQ(failure.label(), QStringLiteral("RestRecoveryAnchorTransport.fetchAnchorsDescending"));
  EXPECT_EQ(failure.kind(), FirestoreFailureKind::serverError);
}

}  // namespace
}  // namespace pv
