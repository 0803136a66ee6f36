#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;

DocumentManifest manifestOf(std::int64_t version) {
  return DocumentManifest{version,
                          {{QStringLiteral("doc-a"), 1}, {QStringLiteral("doc-b"), 2}},
                          QStringLiteral("dev-1"),
                          QByteArray(64, 's'),
                          3,
                          {{QStringLiteral("dev-9"), QString(64, u'f'), version}}};
}

AnchorBeacon beaconOf(std::int64_t counter, std::int64_t manifestVersion) {
  return AnchorBeacon{3,
                      1,
                      counter,
                      {manifestVersion, {{1, QStringLiteral("doc-a")}, {2, QStringLiteral("doc-b")}}},
                      QByteArray(32, 'm'),
                      QByteArray(32, 'd')};
}

const char* const kManifestFields = "[manifestVersion,reAnchorEpoch,entries,signerDeviceId,sig,revokedDevices]";
const char* const kBeaconFields = "[epoch,keyVersion,counter,floorSeed,mac,revokedDigest]";

std::string line(const std::string& head, const char* fields) { return head + " " + fields; }

class Registry : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<DocumentRegistryTransport> registry = documentRegistryTransportFor(access(), tokenGetter());

  void append(std::int64_t counter, std::int64_t version) {
    awaited(registry->appendManifestVersion(beaconOf(counter, version), manifestOf(version), kUid));
  }
};

TEST_F(Registry, AppendsWriteTheManifestTheBeaconHeadAndTheBeaconInOneBatch) {
  EXPECT_EQ(awaited(registry->fetchHighestManifestVersionNumber(kUid)), std::nullopt);
  EXPECT_EQ(awaited(registry->fetchHighestBeaconCounter(kUid)), 0);

  append(1, 1);
  EXPECT_THAT(lastBatch(), ElementsAre(line("create manifest/1", kManifestFields),
                                       "set meta/recovery_anchor [counter,manifestVersion]",
                                       line("create recovery_anchor/1", kBeaconFields)));
  append(2, 2);
  EXPECT_THAT(lastBatch(), ElementsAre(line("create manifest/2", kManifestFields),
                                       "update !exists meta/recovery_anchor [counter,manifestVersion]",
                                       line("create recovery_anchor/2", kBeaconFields)));
  EXPECT_EQ(stored("meta/recovery_anchor"), (FirestoreFields{{"counter", 2}, {"manifestVersion", 2}}));

  EXPECT_EQ(awaited(registry->fetchHighestManifestVersionNumber(kUid)), 2);
  EXPECT_EQ(awaited(registry->fetchHighestBeaconCounter(kUid)), 2);
  const ManifestVersionRead read = awaited(registry->fetchManifestVersion(2, kUid));
  EXPECT_TRUE(read.exists);
  EXPECT_EQ(read.manifest, manifestOf(2));
  EXPECT_EQ(awaited(registry->fetchBeacon(2, kUid)), beaconOf(2, 2));
  EXPECT_FALSE(awaited(registry->fetchManifestVersion(7, kUid)).exists);
  EXPECT_EQ(awaited(registry->fetchBeacon(7, kUid)), std::nullopt);

  // The re-anchor batch is the same group under its own label.
  awaited(registry->writeReAnchorRootBatch(beaconOf(3, 3), manifestOf(3), kUid));
  EXPECT_EQ(lastBatch().size(), 3U);
  EXPECT_EQ(stored("meta/recovery_anchor"), (FirestoreFields{{"counter", 3}, {"manifestVersion", 3}}));
}

TEST_F(Registry, ABatchThatCannotLandWritesNothing) {
  const auto nothingWritten = [&] { EXPECT_TRUE(storedPaths().empty()); };
  // A counter above 1 needs its head document.
  const RestTransportFailure headless = failureOf([&] { append(2, 1); });
  EXPECT_EQ(headless.label(), QStringLiteral("RestDocumentRegistryTransport.appendManifestVersion"));
  EXPECT_EQ(headless.kind(), FirestoreFailureKind::notFound);
  nothingWritten();
  failureOf([&] { awaited(registry->writeReAnchorRootBatch(beaconOf(5, 5), manifestOf(5), kUid)); });
  nothingWritten();

  // Removing a device that is not in the ring.
  const RestTransportFailure missing = failureOf(
      [&] { awaited(registry->writeDeviceRemovalBatch(beaconOf(1, 1), manifestOf(1), QStringLiteral("dev-9"), kUid)); });
  EXPECT_EQ(missing.label(), QStringLiteral("RestDocumentRegistryTransport.writeDeviceRemovalBatch"));
  nothingWritten();
}

TEST_F(Registry, ASecondAppendAtATakenVersionOrCounterIsRefused) {
  append(1, 1);
  const std::vector<std::string> before = storedPaths();
  const FirestoreFields head = *stored("meta/recovery_anchor");
  const struct {
    std::int64_t counter;
    std::int64_t version;
  } taken[] = {{2, 1}, {1, 2}, {1, 1}};
  for (const auto& t : taken) {
    const RestTransportFailure refused = failureOf([&] { append(t.counter, t.version); });
    EXPECT_EQ(refused.kind(), FirestoreFailureKind::aborted) << t.counter << "/" << t.version;
    EXPECT_EQ(storedPaths(), before);
    EXPECT_EQ(stored("meta/recovery_anchor"), head);
  }
  EXPECT_EQ(awaited(registry->fetchManifestVersion(1, kUid)).manifest, manifestOf(1)) << "the first one stands";
}

TEST_F(Registry, RemovalRevokesTheDeviceAndKeepsItsOtherFields) {
  append(1, 1);
  put("devices/dev-9", {{"deviceId", "dev-9"}, {"status", "active"}, {"model", "Mini"}});
  awaited(registry->writeDeviceRemovalBatch(beaconOf(2, 2), manifestOf(2), QStringLiteral("dev-9"), kUid));
  EXPECT_EQ(lastBatch().front(), "update !exists devices/dev-9 [status]");
  EXPECT_EQ(lastBatch().size(), 4U);
  EXPECT_EQ(stored("devices/dev-9"), (FirestoreFields{{"deviceId", "dev-9"}, {"status", "revoked"}, {"model", "Mini"}}));
}

DocumentSyncRegistration registrationOf(const QString& documentUid, std::int64_t count, std::int64_t counter) {
  DocumentSyncRegistration r;
  r.anchorKeyVersion = 1;
  r.anchorMac = QByteArray(32, 'a');
  r.beacon = beaconOf(counter, counter);
  r.createdAtMillis = 1700000000123;
  r.creatorDeviceId = QStringLiteral("dev-1");
  r.documentUid = documentUid;
  r.manifest = manifestOf(counter);
  r.newDocumentCount = count;
  r.sealedDek = QByteArray(80, 'k');
  r.firstRecord.container.recordUid = QStringLiteral("rec-1");
  r.firstRecord.container.keyVersion = 1;
  r.firstRecord.container.updatedAtMillis = 1700000000123;
  r.firstRecord.container.bucketLen = 256;
  r.firstRecord.container.nonce = QByteArray(24, 'n');
  r.firstRecord.container.ct = QByteArray(272, 'c');
  return r;
}

TEST_F(Registry, EnablingADocumentWritesItsRegistrationInOneBatch) {
  store.setClock([] { return std::int64_t{1700000005000000}; });
  EXPECT_EQ(awaited(registry->fetchDocumentCounter(kUid)), std::nullopt);
  awaited(registry->enableDocumentSync(registrationOf(QStringLiteral("doc-a"), 1, 1), kUid));
  EXPECT_THAT(lastBatch(),
              ElementsAre("set documents/doc-a [documentUid,createdAt,creatorDeviceId]",
                          "set meta/documents [count,lastDocumentUid]",
                          "set documents/doc-a/dek_escrow/1 "
                          "[dekVersion,documentUid,sealed,createdAt,anchorMac,anchorKeyVersion]",
                          line("create manifest/1", kManifestFields), "set meta/recovery_anchor [counter,manifestVersion]",
                          line("create recovery_anchor/1", kBeaconFields),
                          "set documents/doc-a/records/rec-1 "
                          "[recordUid,v,keyVersion,updatedAt,serverUpdatedAt,deletedAt,bucketLen,nonce,ct] "
                          "+time serverUpdatedAt"));
  const FirestoreFields escrow = *stored("documents/doc-a/dek_escrow/1");
  EXPECT_EQ(*escrow.find(QStringLiteral("dekVersion")), FirestoreValue(1));
  EXPECT_EQ(*escrow.find(QStringLiteral("sealed")), FirestoreValue(QString::fromLatin1(QByteArray(80, 'k').toBase64())));
  const FirestoreFields record = *stored("documents/doc-a/records/rec-1");
  EXPECT_EQ(*record.find(QStringLiteral("serverUpdatedAt")), FirestoreValue(FirestoreTimestamp{1700000005000000}))
      << "the store's time of the request";
  EXPECT_EQ(*record.find(QStringLiteral("nonce")), FirestoreValue(QByteArray(24, 'n')));
  EXPECT_EQ(awaited(registry->fetchDocumentCounter(kUid)), DocumentRegistryCounter{1});
  EXPECT_EQ(awaited(registry->fetchCreatorDeviceId(QStringLiteral("doc-a"), kUid)), QStringLiteral("dev-1"));
  EXPECT_EQ(awaited(registry->fetchCreatorDeviceId(QStringLiteral("doc-z"), kUid)), std::nullopt);

  awaited(registry->enableDocumentSync(registrationOf(QStringLiteral("doc-b"), 2, 2), kUid));
  EXPECT_EQ(lastBatch()[1], "update !exists meta/documents [count,lastDocumentUid]");
  EXPECT_EQ(stored("meta/documents"), (FirestoreFields{{"count", 2}, {"lastDocumentUid", "doc-b"}}));
}

TEST_F(Registry, ARegistrationCountedPastAMissingCounterWritesNothing) {
  put("meta/recovery_anchor", {{"counter", 1}, {"manifestVersion", 1}});
  const std::vector<std::string> before = storedPaths();
  failureOf([&] { awaited(registry->enableDocumentSync(registrationOf(QStringLiteral("doc-b"), 2, 2), kUid)); });
  EXPECT_EQ(storedPaths(), before);
}

TEST_F(Registry, UndecodableDocumentsReadAsUnverifiableAndMistypedCountersFail) {
  FirestoreFields legacy = documentManifestToMap(manifestOf(4));
  FirestoreFields withoutEpoch;
  for (const FirestoreField& f : legacy) {
    if (f.name != QStringLiteral("reAnchorEpoch")) withoutEpoch.set(f.name, f.value);
  }
  put("manifest/4", withoutEpoch);
  const ManifestVersionRead read = awaited(registry->fetchManifestVersion(4, kUid));
  EXPECT_TRUE(read.exists);
  EXPECT_EQ(read.manifest, std::nullopt);

  put("recovery_anchor/4", {{"epoch", 1}, {"counter", 4}});
  EXPECT_EQ(awaited(registry->fetchBeacon(4, kUid)), std::nullopt);

  put("meta/documents", {{"count", "two"}, {"lastDocumentUid", "doc-b"}});
  EXPECT_THROW(awaited(registry->fetchDocumentCounter(kUid)), CloudDocumentShapeError);
  put("documents/doc-a", {{"creatorDeviceId", 7}});
  EXPECT_THROW(awaited(registry->fetchCreatorDeviceId(QStringLiteral("doc-a"), kUid)), CloudDocumentShapeError);
  put("documents/doc-b", {{"documentUid", "doc-b"}});
  EXPECT_EQ(awaited(registry->fetchCreatorDeviceId(QStringLiteral("doc-b"), kUid)), std::nullopt);
}

TEST(RegistryWire, BeaconDeksReadInUidOrderAndEveryKeyIsRequired) {
  FirestoreFields map = anchorBeaconToMap(beaconOf(1, 1));
  map.set(QStringLiteral("floorSeed"),
          FirestoreFields{{"manifestVersion", 1}, {"deks", FirestoreFields{{"doc-b", 2}, {"doc-a", 1.0}}}});
  const AnchorBeacon read = anchorBeaconFromMap(map);
  EXPECT_EQ(read.floorSeed.entries,
            (QList<AnchorBeaconFloorEntry>{{1, QStringLiteral("doc-a")}, {2, QStringLiteral("doc-b")}}));
  EXPECT_EQ(documentManifestFromMap(documentManifestToMap(manifestOf(2))), manifestOf(2));

  const FirestoreFields manifest = documentManifestToMap(manifestOf(2));
  for (const QString& key : manifest.names()) {
    FirestoreFields broken = manifest;
    broken.set(key, FirestoreValue(true));
    EXPECT_THROW((void)documentManifestFromMap(broken), CloudDocumentShapeError) << key.toStdString();
  }
  const FirestoreFields beacon = anchorBeaconToMap(beaconOf(1, 1));
  for (const QString& key : beacon.names()) {
    FirestoreFields broken = beacon;
    broken.set(key, FirestoreValue(1.5));
    EXPECT_THROW((void)anchorBeaconFromMap(broken), CloudDocumentShapeError) << key.toStdString();
  }
}

}  // namespace
}  // namespace pv
