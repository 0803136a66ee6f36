#include "cloud/blobs/partition_blob_sweeper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QPromise>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/blobs/storage_rest_client.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/partition_records_transport.h"
#include "cloud/sync/tests/sync_fixture.h"
#include "cloud/testing/fake_object_storage.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "database/database.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using Fault = testing::FakeDocumentStore::Fault;
using Skip = CapturePartitionSweepSkipReason;

const QString kDoc = QStringLiteral("doc1");
const QString kPartition = QStringLiteral("p1");
const std::string kRecords = "documents/doc1/partitions/p1/records/";

// 32 lowercase hex digits from a number.
QString blobIdOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

class PartitionBlobSweeperTest : public testsupport::SyncFixture {
 protected:
  PartitionBlobSweeperTest() {
    *storageToken = QString::fromStdString(objects.tokenFor("u1"));
    auto storageClient = std::make_shared<StorageRestClient>(
        RestStorageAccess{QUrl(objects.origin()), QString::fromStdString(objects.bucket()), true},
        [token = storageToken] { return QtFuture::makeReadyFuture(std::optional<QString>(*token)); }, clock);
    blobs = std::make_shared<FirebaseStoragePartitionBlobTransport>(storageClient, clock);
  }
  ~PartitionBlobSweeperTest() override {
    if (db) db->close().waitForFinished();
  }

  [[nodiscard]] CapturePartitionBlobSweeper sweeper(std::shared_ptr<PartitionBlobStorageTransport> over = {}) {
    return CapturePartitionBlobSweeper({sodium, records, over ? over : blobs, ledger, inFlight, clock, 200});
  }
  [[nodiscard]] static SecretBytes keyOf(std::int64_t version) {
    return SecretBytes::copyOf(QByteArray(32, static_cast<char>('A' + version)));
  }
  // Versions 1 and 2 held; each lookup counted.
  CapturePartitionKeyLookup lookup() {
    return [this](std::int64_t version) {
      ++lookups[version];
      if (version > 2) return QtFuture::makeReadyFuture(std::shared_ptr<const SecretBytes>());
      return QtFuture::makeReadyFuture(std::make_shared<const SecretBytes>(keyOf(version)));
    };
  }

  void putRecord(const QString& recordUid, const OrderedJson& row, std::uint32_t version = 1, bool wrongKey = false) {
    const SyncRecordMeta meta{recordUid, version, 1700, false};
    const QByteArray aad = buildSharedPartitionRecordAad(3, kUid, kDoc, kPartition, meta);
    const SecretBytes key = keyOf(wrongKey ? version + 5 : version);
    const SyncRecordContainer c = encodeRecordWithAad(*sodium, key, aad, meta, QStringLiteral("receipt"), row);
    put(kRecords + recordUid.toStdString(),
        FirestoreFields{{"v", c.v}, {"recordUid", c.recordUid}, {"keyVersion", static_cast<int>(c.keyVersion)},
                        {"updatedAt", static_cast<std::int64_t>(c.updatedAtMillis)}, {"deletedAt", c.deletedAt},
                        {"bucketLen", c.bucketLen}, {"nonce", c.nonce}, {"ct", c.ct},
                        {"serverUpdatedAt", FirestoreTimestamp{serverMicros.load()}}});
  }
  void putReceipt(const QString& recordUid, const QString& blobId, const QString& note = {}) {
    putRecord(recordUid, OrderedJson{{"uid", recordUid.toStdString()}, {"blob_id", blobId.toStdString()},
                               {"blob_content_length", 10}, {"note", note.toStdString()}});
  }
  // A blob whose chunk 0 was made `age` before the clock's now; none: no
  // chunk 0.
  void putBlob(const QString& blobId, std::optional<std::chrono::seconds> age = std::chrono::hours(48)) {
    const std::string blobFolder = "sync_partition_blobs/u1/doc1/p1/" + blobId.toStdString() + "/";
    const std::int64_t now = clock->now().toMSecsSinceEpoch();
    objects.putObject(blobFolder + "1", "chunk", now - std::chrono::hours(72).count() * 3600 * 1000);
    if (age) objects.putObject(blobFolder + "0", "chunk", now - std::chrono::milliseconds(*age).count());
  }
  [[nodiscard]] QStringList blobsLeft() const {
    QStringList ids;
    for (const std::string& name : objects.objectNames()) {
      const QString id = QString::fromStdString(name).section(u'/', 4, 4);
      if (!ids.contains(id)) ids.append(id);
    }
    ids.sort();
    return ids;
  }
  CapturePartitionSweepOutcome sweep() { return awaited(sweeper().sweepIfDue(kDoc, lookup(), kUid, kPartition)); }
  [[nodiscard]] std::optional<QString> ledgerText() {
    return db->getSetting(QStringLiteral("capture.blobSweep.lastAttemptAt.u1/doc1/p1")).result();
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  testing::FakeObjectStorage objects;
  std::shared_ptr<QString> storageToken = std::make_shared<QString>();
  std::shared_ptr<FirebaseStoragePartitionBlobTransport> blobs;
  std::shared_ptr<RestPartitionRecordsTransport> records = std::make_shared<RestPartitionRecordsTransport>(client(), clock);
  std::shared_ptr<CaptureSweepsInFlight> inFlight = std::make_shared<CaptureSweepsInFlight>();
  std::map<std::int64_t, int> lookups;

  QTemporaryDir folder;
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::shared_ptr<AppDatabase> db = AppDatabase::forFile(
      QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
      DatabaseServices{*clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  std::shared_ptr<const SettingsCaptureSweepLedger> ledger = std::make_shared<const SettingsCaptureSweepLedger>(db);
};

template <class T>
const T& as(const CapturePartitionSweepOutcome& outcome) {
  EXPECT_TRUE(std::holds_alternative<T>(outcome)) << captureSweepOutcomeText(outcome).toStdString();
  static const T none{};
  return std::holds_alternative<T>(outcome) ? std::get<T>(outcome) : none;
}

TEST_F(PartitionBlobSweeperTest, ASweepIsDueOncePerDayFromItsLastAttempt) {
  const QDateTime now = clock->now();
  struct Case {
    const char* name;
    std::optional<QString> stored;
    std::optional<QDateTime> nextDue;  // none: the sweep runs
  };
  const std::vector<Case> cases = {
      {"never", std::nullopt, std::nullopt},
      {"an hour ago", SettingsCaptureSweepLedger::storedTime(now.addSecs(-3600)), now.addSecs(23 * 3600)},
      {"just now", SettingsCaptureSweepLedger::storedTime(now), now.addSecs(24 * 3600)},
      {"a day ago", SettingsCaptureSweepLedger::storedTime(now.addSecs(-86400)), std::nullopt},
      {"tomorrow (clock set back)", SettingsCaptureSweepLedger::storedTime(now.addDays(1)), std::nullopt},
      {"not a time", QStringLiteral("yesterday"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) db->setSetting(QStringLiteral("capture.blobSweep.lastAttemptAt.u1/doc1/p1"), *c.stored).waitForFinished();
    else db->clearSetting(QStringLiteral("capture.blobSweep.lastAttemptAt.u1/doc1/p1")).waitForFinished();
    const CapturePartitionSweepOutcome outcome = sweep();
    if (c.nextDue) {
      EXPECT_EQ(as<CapturePartitionSweepNotDue>(outcome).nextDueAt, *c.nextDue);
      EXPECT_EQ(ledgerText(), c.stored);
    } else {
      EXPECT_EQ(as<CapturePartitionSweepDone>(outcome).deletedBlobIds, QStringList());
      EXPECT_EQ(ledgerText(), SettingsCaptureSweepLedger::storedTime(now));
    }
  }
  EXPECT_EQ(ledgerText(), QStringLiteral("2024-01-01T00:00:00.000Z"));
  EXPECT_EQ(SettingsCaptureSweepLedger::parseStoredTime(QStringLiteral("2024-03-01T10:00:00.250Z")),
            QDateTime::fromMSecsSinceEpoch(1709287200250, QTimeZone::utc()));
}

TEST_F(PartitionBlobSweeperTest, ARunKeepsTheDatabaseTheDocumentLetGoOf) {
  const std::weak_ptr<AppDatabase> held = db;
  QFuture<CapturePartitionSweepOutcome> run = sweeper().sweepIfDue(kDoc, lookup(), kUid, kPartition);
  db.reset();
  ledger.reset();
  ASSERT_FALSE(held.expired());
  EXPECT_TRUE(std::holds_alternative<CapturePartitionSweepDone>(awaited(run)));
}

TEST_F(PartitionBlobSweeperTest, AFailedAttemptStillCountsForTheDay) {
  putReceipt("r1", blobIdOf(1));
  putBlob(blobIdOf(1));
  objects.failNext({testing::FakeObjectStorage::Fault::Kind::status, 403}, 1, testing::FakeObjectStorage::kList);
  EXPECT_THROW((void)sweep(), std::exception);
  EXPECT_TRUE(std::holds_alternative<CapturePartitionSweepNotDue>(sweep()));
  EXPECT_FALSE(inFlight->contains(QStringLiteral("u1/doc1/p1")));
}

TEST_F(PartitionBlobSweeperTest, OneSweepOfAPartitionAtATime) {
  putRecord("r1", OrderedJson{{"blob_id", blobIdOf(1).toStdString()}}, 2);
  putBlob(blobIdOf(1));
  auto held = std::make_shared<QPromise<std::shared_ptr<const SecretBytes>>>();
  held->start();
  const CapturePartitionKeyLookup waiting = [held](std::int64_t) { return held->future(); };
  QFuture<CapturePartitionSweepOutcome> first = sweeper().sweepIfDue(kDoc, waiting, kUid, kPartition);
  ASSERT_TRUE(testsupport::spinUntil([&] { return inFlight->contains(QStringLiteral("u1/doc1/p1")) && ledgerText(); }));
  EXPECT_TRUE(std::holds_alternative<CapturePartitionSweepAlreadyRunning>(
      awaited(sweeper().sweepIfDue(kDoc, lookup(), kUid, kPartition))));
  // Another partition is not held up.
  EXPECT_TRUE(std::holds_alternative<CapturePartitionSweepDone>(
      awaited(sweeper().sweepIfDue(kDoc, lookup(), kUid, QStringLiteral("p2")))));

  held->addResult(std::make_shared<const SecretBytes>(keyOf(2)));
  held->finish();
  EXPECT_EQ(as<CapturePartitionSweepDone>(awaited(first)).recordsRead, 1);
  EXPECT_FALSE(inFlight->contains(QStringLiteral("u1/doc1/p1")));
  EXPECT_TRUE(std::holds_alternative<CapturePartitionSweepNotDue>(sweep()));
}

TEST_F(PartitionBlobSweeperTest, OnlyUnreferencedBlobsAtLeastADayOldGo) {
  using std::chrono::hours;
  putReceipt("r1", blobIdOf(1));
  putBlob(blobIdOf(1), hours(400));         // referenced
  putBlob(blobIdOf(2), hours(23));          // too young
  putBlob(blobIdOf(3), hours(25));          // goes
  putBlob(blobIdOf(4), hours(24));          // exactly a day: goes
  putBlob(blobIdOf(5), std::nullopt);       // no chunk 0: never
  putBlob(QStringLiteral("photo-7"), hours(30));  // goes
  const CapturePartitionSweepDone done = as<CapturePartitionSweepDone>(sweep());
  EXPECT_EQ(done.deletedBlobIds, (QStringList{blobIdOf(3), blobIdOf(4), QStringLiteral("photo-7")}));
  EXPECT_EQ(done.recordsRead, 1);
  EXPECT_EQ(done.referencedBlobs, 1);
  EXPECT_EQ(blobsLeft(), (QStringList{blobIdOf(1), blobIdOf(2), blobIdOf(5)}));
}

TEST_F(PartitionBlobSweeperTest, MentionsInsideTextsProtectBlobs) {
  const QString a = blobIdOf(0xa1);
  const QString b = blobIdOf(0xb2);
  const QString c = blobIdOf(0xc3);
  const QString e = blobIdOf(0xe5);
  putReceipt("r1", blobIdOf(1));
  // A long note: the whole text is no mention, the runs in it are.
  const QString longNote = QString(150, u'x') + QStringLiteral(" see ") + a + QStringLiteral(" and ") +
                           QString(120, u'y');
  ASSERT_GT(longNote.size(), 256);
  putRecord("r2", OrderedJson{{"note", longNote.toStdString()},
                              // a short text equal to an id that is no hex run
                              {"tags", OrderedJson::array({"photo-7", OrderedJson{{b.toStdString(), 3}}})},
                              // 40 hex digits: only the first 32 are a run
                              {"ref", (c + QStringLiteral("deadbeef")).toStdString()},
                              // upper case is no run
                              {"memo", ("see " + e.toUpper()).toStdString()},
                              {"count", 12}});
  putBlob(blobIdOf(1));
  for (const QString& id : {a, b, c, e, QStringLiteral("photo-7"), QStringLiteral("photo-8")}) putBlob(id);
  const CapturePartitionSweepDone done = as<CapturePartitionSweepDone>(sweep());
  EXPECT_EQ(done.deletedBlobIds, (QStringList{e, QStringLiteral("photo-8")}));
  EXPECT_EQ(done.referencedBlobs, 5);

  QSet<QString> mentions;
  collectCaptureMentions(OrderedJson{{"n", (QString(300, u'q') + a + a.left(31) + QStringLiteral("-") + b).toStdString()}},
                         mentions);
  EXPECT_EQ(mentions, (QSet<QString>{QStringLiteral("n"), a, b}));
}

TEST_F(PartitionBlobSweeperTest, AnyDoubtSkipsTheSweepAndDeletesNothing) {
  struct Case {
    const char* name;
    std::function<void()> put;
    Skip reason;
    std::int64_t records;
  };
  const std::vector<Case> cases = {
      {"a key not held for the first record", [&] { putRecord("r0", OrderedJson{{"a", 1}}, 3); }, Skip::keyNotHeld, 1},
      {"a key not held further on", [&] { putRecord("r9", OrderedJson{{"a", 1}}, 3); }, Skip::keyNotHeld, 4},
      {"a record that does not open", [&] { putRecord("r5", OrderedJson{{"a", 1}}, 1, true); },
       Skip::undecryptableRecord, 4},
      {"a thumbnail column", [&] { putRecord("r5", OrderedJson{{"blob_thumb_id", "x"}}); }, Skip::unknownBlobColumn, 4},
      {"the id column in capitals", [&] { putRecord("r5", OrderedJson{{"BLOB_ID", "x"}}); }, Skip::unknownBlobColumn,
       4},
      {"an id that is a number", [&] { putRecord("r5", OrderedJson{{"blob_id", 7}}); }, Skip::unknownBlobColumn, 4},
      {"records naming no listed blob", [&] { store.removeDocument(under(kRecords + "r1")); },
       Skip::listingDoesNotMatchRecords, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    db->clearSetting(QStringLiteral("capture.blobSweep.lastAttemptAt.u1/doc1/p1")).waitForFinished();
    putReceipt("r1", blobIdOf(1));
    putRecord("r2", OrderedJson{{"blob_id", nullptr}});
    putReceipt("r3", blobIdOf(3));
    c.put();
    putBlob(blobIdOf(1));
    putBlob(blobIdOf(9));
    const int deletes = objects.requests(testing::FakeObjectStorage::kDelete);
    const CapturePartitionSweepSkipped skipped = as<CapturePartitionSweepSkipped>(sweep());
    EXPECT_EQ(skipped.reason, c.reason);
    EXPECT_EQ(skipped.recordsRead, c.records);
    EXPECT_EQ(objects.requests(testing::FakeObjectStorage::kDelete), deletes);
    EXPECT_TRUE(ledgerText());
    EXPECT_FALSE(inFlight->contains(QStringLiteral("u1/doc1/p1")));
  }
  EXPECT_EQ(captureSweepOutcomeText(CapturePartitionSweepSkipped{Skip::keyNotHeld, 1}),
            QStringLiteral("CapturePartitionSweepSkipped(keyNotHeld, after 1 records)"));
}

TEST_F(PartitionBlobSweeperTest, AnEmptyListingCompletesWhateverTheRecordsSay) {
  putReceipt("r1", blobIdOf(1));
  putRecord("r2", OrderedJson{{"blob_id", "zz"}});
  const CapturePartitionSweepDone done = as<CapturePartitionSweepDone>(sweep());
  EXPECT_TRUE(done.deletedBlobIds.isEmpty());
  EXPECT_EQ(done.recordsRead, 2);
  EXPECT_EQ(done.referencedBlobs, 2);
}

TEST_F(PartitionBlobSweeperTest, EveryPageIsReadAndEachKeyAskedForOnce) {
  for (int i = 0; i < 450; ++i) {
    putRecord(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')),
              OrderedJson{{"blob_id", blobIdOf(i % 7 == 0 ? i : 100000 + i).toStdString()}}, static_cast<std::uint32_t>(i % 2 + 1));
  }
  for (int i = 0; i < 20; ++i) putBlob(blobIdOf(i));
  const CapturePartitionSweepDone done = as<CapturePartitionSweepDone>(sweep());
  EXPECT_EQ(done.recordsRead, 450);
  EXPECT_EQ(done.referencedBlobs, 450);
  EXPECT_EQ(done.deletedBlobIds.size(), 20 - 3);  // 0, 7 and 14 are referenced
  EXPECT_EQ(lookups, (std::map<std::int64_t, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kRunQuery), 3);
  EXPECT_EQ(captureSweepOutcomeText(done),
            QStringLiteral("CapturePartitionSweepDone(deleted 17, read 450 records, 450 referenced blobs)"));
}

TEST_F(PartitionBlobSweeperTest, AFailingPageEndsTheSweepBeforeAnyDeletion) {
  for (int i = 0; i < 201; ++i) putReceipt(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')), blobIdOf(i));
  putBlob(blobIdOf(0));
  putBlob(blobIdOf(999));
  store.failRequest(2, {Fault::Kind::serverError}, testing::FakeDocumentStore::kRunQuery);
  EXPECT_THROW((void)sweep(), RestTransportFailure);
  EXPECT_EQ(objects.requests(testing::FakeObjectStorage::kDelete), 0);
  EXPECT_EQ(objects.requests(testing::FakeObjectStorage::kList), 0);
  EXPECT_TRUE(ledgerText());
  EXPECT_FALSE(inFlight->contains(QStringLiteral("u1/doc1/p1")));
}

TEST_F(PartitionBlobSweeperTest, TheQuietSweepLogsOnlyDeletionsAndFailures) {
  const testing::RecordingMessageHandler log;
  const auto sweepLines = [&] {
    QStringList lines;
    for (const QString& line : log.lines()) {
      if (line.contains(QLatin1String("CapturePartitionBlobSweeper: "))) lines.append(line);
    }
    return lines;
  };
  putReceipt("r1", blobIdOf(1));
  putBlob(blobIdOf(1));
  putBlob(blobIdOf(2));
  awaited(sweeper().sweepIfDueQuietly(kDoc, lookup(), kUid, kPartition));
  ASSERT_EQ(sweepLines().size(), 1);
  EXPECT_TRUE(sweepLines()[0].contains(QLatin1String(
      "CapturePartitionBlobSweeper: CapturePartitionSweepDone(deleted 1, read 1 records, 1 referenced blobs)")));
  awaited(sweeper().sweepIfDueQuietly(kDoc, lookup(), kUid, kPartition));  // not due: no line
  EXPECT_EQ(sweepLines().size(), 1);

  awaited(sweeper().sweepIfDueQuietly(kDoc, lookup(), kUid, QStringLiteral("p2")));  // nothing deleted: no line
  put("documents/doc1/partitions/p3/records/r1", FirestoreFields{{"v", 3}});  // a malformed record
  awaited(sweeper().sweepIfDueQuietly(kDoc, lookup(), kUid, QStringLiteral("p3")));
  ASSERT_EQ(sweepLines().size(), 2);
  EXPECT_TRUE(sweepLines()[1].contains(QLatin1String("CapturePartitionBlobSweeper: sweep failed: ")));
}

}  // namespace
}  // namespace pv
