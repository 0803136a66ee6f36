#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>

#include "cloud/keys/tests/codec_fixtures.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/join_invite_transport.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;

const std::string kLane = "documents/doc1/wrapped_deks/dev-b/versions/3/from/dev-a";
const std::string kPartition = "documents/doc1/partitions/p1/";

DocumentDekLane laneOf() {
  return DocumentDekLane{QStringLiteral("dev-a"), 1700, 3, QStringLiteral("doc1"), QByteArray(64, 'g'),
                         QByteArray(90, 'k'), QStringLiteral("dev-b"), 1};
}

class DekLanes : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<DocumentDekLaneTransport> lanes = documentDekLaneTransportFor(access(), tokenGetter());

  std::optional<DocumentDekLaneWire> fetch() {
    return awaited(lanes->fetchDekLane(QStringLiteral("dev-a"), 3, QStringLiteral("doc1"), QStringLiteral("dev-b"), kUid));
  }
};

TEST_F(DekLanes, ALaneIsWrittenWholeAndReadBack) {
  EXPECT_EQ(fetch(), std::nullopt);
  put(kLane, {{"stale", "field"}});
  awaited(lanes->writeDekLane(laneOf(), kUid));
  EXPECT_THAT(lastBatch(), ElementsAre("set " + kLane +
                                       " [deviceId,documentUid,dekVersion,v,sealedDek,createdAt,approverDeviceId,provenanceSig]"));
  const FirestoreFields written = *stored(kLane);
  EXPECT_EQ(written, (FirestoreFields{{"deviceId", "dev-b"},
                                      {"documentUid", "doc1"},
                                      {"dekVersion", 3},
                                      {"v", 1},
                                      {"sealedDek", QString::fromLatin1(QByteArray(90, 'k').toBase64())},
                                      {"createdAt", 1700},
                                      {"approverDeviceId", "dev-a"},
                                      {"provenanceSig", QString::fromLatin1(QByteArray(64, 'g').toBase64())}}));
  EXPECT_EQ(fetch(), (DocumentDekLaneWire{1, QByteArray(90, 'k'), QStringLiteral("dev-a"), QByteArray(64, 'g')}));
}

TEST_F(DekLanes, ALaneOfTheWrongShapeFailsTheRead) {
  const auto without = [](const FirestoreFields& fields, const char* name) {
    FirestoreFields kept;
    for (const FirestoreField& field : fields) {
      if (field.name != QString::fromLatin1(name)) kept.set(field.name, field.value);
    }
    return kept;
  };
  awaited(lanes->writeDekLane(laneOf(), kUid));
  const FirestoreFields good = *stored(kLane);
  FirestoreFields fractional = good;
  fractional.set("createdAt", 1700.5);
  put(kLane, fractional);
  EXPECT_TRUE(fetch().has_value());  // any number will do for the time

  struct Case {
    const char* name;
    FirestoreFields fields;
  };
  FirestoreFields textVersion = good;
  textVersion.set("dekVersion", "3");
  FirestoreFields badSeal = good;
  badSeal.set("sealedDek", "%%%");
  FirestoreFields textTime = good;
  textTime.set("createdAt", "1700");
  for (const Case& c : {Case{"no v", without(good, "v")}, Case{"text dekVersion", textVersion},
                        Case{"sealed not base64", badSeal}, Case{"text createdAt", textTime},
                        Case{"no signature", without(good, "provenanceSig")}}) {
    SCOPED_TRACE(c.name);
    put(kLane, c.fields);
    EXPECT_THROW(fetch(), CloudDocumentShapeError);
  }
}

class JoinInvites : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<JoinInviteTransport> invites =
      joinInviteTransportFor(access(), tokenGetter(), testing::countingSodium(), clock);

  QString mint() { return awaited(invites->mintFreshInvite(QStringLiteral("doc1"), kUid, QStringLiteral("p1"))); }
  JoinRequestListing list() {
    return awaited(invites->listJoinRequests(QStringLiteral("doc1"), kUid, QStringLiteral("p1")));
  }
};

TEST_F(JoinInvites, AFreshInviteReplacesTheOldOnesInOneCommit) {
  const qint64 now = clock->now().toMSecsSinceEpoch();
  const QString first = mint();
  QByteArray counted;
  for (int i = 1; i <= 16; ++i) counted.append(char(i));
  EXPECT_EQ(first, QString::fromLatin1(counted.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
  EXPECT_EQ(first.size(), 22);
  EXPECT_EQ(stored(kPartition + "join_invites/" + first.toStdString()),
            (FirestoreFields{{"v", 1}, {"createdAtMillis", now}, {"expiresAtMillis", now + 1800000}, {"requestCount", 0}}));

  put(kPartition + "join_invites/stray", {{"v", 1}});
  const QString second = mint();
  EXPECT_NE(second, first);
  EXPECT_THAT(lastBatch(), ElementsAre("delete " + kPartition + "join_invites/" + first.toStdString(),
                                       "delete " + kPartition + "join_invites/stray",
                                       "set " + kPartition + "join_invites/" + second.toStdString() +
                                           " [v,createdAtMillis,expiresAtMillis,requestCount]"));
  std::vector<std::string> left;
  for (const std::string& path : storedPaths()) left.push_back(path);
  EXPECT_THAT(left, ElementsAre(under(kPartition + "join_invites/" + second.toStdString())));

  // A commit that fails keeps the old invite.
  store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, testing::FakeDocumentStore::kCommit);
  EXPECT_EQ(failureOf([&] { (void)mint(); }).label(), QStringLiteral("RestJoinInviteTransport.mintFreshInvite"));
  EXPECT_TRUE(stored(kPartition + "join_invites/" + second.toStdString()).has_value());
}

TEST_F(JoinInvites, BadRequestsAreReportedByIdBesideTheGoodOnes) {
  EXPECT_EQ(list(), JoinRequestListing{});
  const QByteArray key(32, 'p');
  const QString encoded = QString::fromLatin1(key.toBase64());
  put(kPartition + "join_requests/r1", {{"devicePubKey", encoded}, {"deviceName", "Scanner"}, {"email", ""}});
  put(kPartition + "join_requests/r2", {{"devicePubKey", "not base64!"}});
  put(kPartition + "join_requests/r3", {{"deviceName", "No key"}});
  put(kPartition + "join_requests/r4", {{"devicePubKey", encoded}, {"deviceName", 7}, {"email", "a@b.example"}});
  const JoinRequestListing listing = list();
  EXPECT_THAT(listing.requests,
              ElementsAre(JoinRequestEntry{QStringLiteral("r1"), key, QStringLiteral("Scanner"), std::nullopt},
                          JoinRequestEntry{QStringLiteral("r4"), key, std::nullopt, QStringLiteral("a@b.example")}));
  EXPECT_EQ(listing.unreadableIds, (QStringList{QStringLiteral("r2"), QStringLiteral("r3")}));

  awaited(invites->deleteJoinRequest(QStringLiteral("doc1"), QStringLiteral("r2"), kUid, QStringLiteral("p1")));
  EXPECT_THAT(lastBatch(), ElementsAre("delete " + kPartition + "join_requests/r2"));
  EXPECT_FALSE(stored(kPartition + "join_requests/r2").has_value());
  // Deleting one that is gone is no error.
  awaited(invites->deleteJoinRequest(QStringLiteral("doc1"), QStringLiteral("r2"), kUid, QStringLiteral("p1")));
  EXPECT_THROW((void)invites->deleteJoinRequest(QStringLiteral("doc1"), QStringLiteral("../r1"), kUid, QStringLiteral("p1")),
               ArgumentError);

  store.revokeTokens("u1");
  EXPECT_EQ(failureOf([&] { (void)list(); }).label(), QStringLiteral("RestJoinInviteTransport.listJoinRequests"));
}

}  // namespace
}  // namespace pv
