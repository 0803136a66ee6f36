#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/partition_records_transport.h"
#include "cloud/sync/record_documents.h"
#include "cloud/sync/tests/sync_fixture.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testing::FakeDocumentStore;
using testsupport::awaited;
using testsupport::kServerStart;
using Fault = FakeDocumentStore::Fault;

const QString kDoc = QStringLiteral("doc1");
const QString kPartition = QStringLiteral("p1");
const std::string kRecords = "documents/doc1/partitions/p1/records/";

class PartitionRecords : public testsupport::SyncFixture {
 protected:
  std::shared_ptr<FakeClock> pollClock = std::make_shared<FakeClock>();
  RestPartitionRecordsTransport transport{client(), pollClock};

  struct Pages {
    std::vector<std::vector<PartitionRecord>> pages;
    std::exception_ptr error;
    bool done = false;
  };

  // A record document as a capture device writes it, stamped `micros`.
  void putRecord(int index, std::int64_t micros, std::optional<FirestoreValue> writer = FirestoreValue("cap-1")) {
    const QString recordUid = QStringLiteral("c%1").arg(index, 4, 10, QLatin1Char('0'));
    FirestoreFields fields{{"v", 3},           {"recordUid", recordUid}, {"keyVersion", 1},
                           {"updatedAt", 1700}, {"deletedAt", false},     {"bucketLen", 256},
                           {"nonce", QByteArray(24, 'n')}, {"ct", QByteArray(272, 'c')},
                           {"serverUpdatedAt", FirestoreTimestamp{micros}}};
    if (writer) fields.set(QStringLiteral("writerDeviceId"), *writer);
    put(kRecords + recordUid.toStdString(), fields);
  }
  // Every page, read to the stream's end.
  Pages readAll() {
    auto read = std::make_shared<Pages>();
    const std::unique_ptr<StreamSubscription> subscription =
        transport.everyRecordPages(kDoc, kUid, 17, kPartition)
            .listen({[read](const std::vector<PartitionRecord>& page) { read->pages.push_back(page); },
                     [read](std::exception_ptr e) { read->error = std::move(e); }, [read] { read->done = true; }});
    EXPECT_TRUE(testsupport::spinUntil([&] { return read->done || read->error; }));
    return *read;
  }
  std::vector<PartitionRecord> recent() { return awaited(transport.fetchRecent(kDoc, kUid, kPartition)); }
  static std::vector<std::size_t> sizesOf(const Pages& read) {
    std::vector<std::size_t> sizes;
    for (const auto& page : read.pages) sizes.push_back(page.size());
    return sizes;
  }
};

TEST_F(PartitionRecords, PagesOfTwoHundredHoldTheWholePartitionInNameOrder) {
  struct Case {
    int records;
    std::vector<std::size_t> pages;
    int reads;
  };
  const std::vector<Case> cases = {{0, {}, 1}, {1, {1}, 1}, {200, {200}, 2}, {401, {200, 200, 1}, 3}};
  int from = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    for (; from < c.records; ++from) putRecord(from, kServerStart + (c.records - from));  // newest first by name
    const int queries = store.requests(FakeDocumentStore::kRunQuery);
    const Pages read = readAll();
    EXPECT_FALSE(read.error);
    EXPECT_EQ(sizesOf(read), c.pages);
    EXPECT_EQ(store.requests(FakeDocumentStore::kRunQuery) - queries, c.reads);
    QStringList uids;
    for (const auto& page : read.pages) {
      for (const PartitionRecord& record : page) uids.append(record.container.recordUid);
    }
    QStringList sorted = uids;
    sorted.sort();
    EXPECT_EQ(uids, sorted);
    EXPECT_EQ(uids.size(), c.records);
  }
  // The second page starts after a reference to the first page's last one.
  const OrderedJson query = OrderedJson::parse(store.lastBody(FakeDocumentStore::kRunQuery)).at("structuredQuery");
  EXPECT_EQ(query.at("startAt").at("values").at(0).at("referenceValue").get<std::string>(),
            store.databaseRoot() + "/" + under(kRecords + "c0399"));
}

TEST_F(PartitionRecords, AFailedOrMalformedPageEndsTheSweepWithItsError) {
  for (int i = 0; i < 201; ++i) putRecord(i, kServerStart + i);
  store.failRequest(2, {Fault::Kind::serverError}, FakeDocumentStore::kRunQuery);
  Pages read = readAll();
  EXPECT_EQ(sizesOf(read), std::vector<std::size_t>{200});
  ASSERT_TRUE(read.error);
  try {
    std::rethrow_exception(read.error);
  } catch (const RestTransportFailure& failure) {
    EXPECT_EQ(failure.label(), QStringLiteral("RestPartitionRecordsTransport.everyRecordPages"));
  }
  EXPECT_FALSE(read.done);

  putRecord(200, kServerStart, FirestoreValue(7));
  read = readAll();
  EXPECT_EQ(sizesOf(read), std::vector<std::size_t>{200});
  EXPECT_THROW(std::rethrow_exception(read.error), CloudDocumentShapeError);
  EXPECT_THROW((void)recent(), CloudDocumentShapeError);
}

TEST_F(PartitionRecords, RecentRecordsComeNewestFirstWithTheirWriter) {
  EXPECT_TRUE(recent().empty());
  for (int i = 0; i < 205; ++i) putRecord(i, kServerStart + i, i == 204 ? std::nullopt : std::optional(FirestoreValue("cap-1")));
  const std::vector<PartitionRecord> newest = recent();
  ASSERT_EQ(newest.size(), 200u);
  EXPECT_EQ(newest.front().container.recordUid, QStringLiteral("c0204"));
  EXPECT_EQ(newest.front().writerDeviceId, std::nullopt);
  EXPECT_EQ(newest.back().container.recordUid, QStringLiteral("c0005"));
  EXPECT_EQ(newest.back().writerDeviceId, QStringLiteral("cap-1"));
  // A partition record carries no server time.
  EXPECT_EQ(newest.back().container.serverUpdatedAt, std::nullopt);
}

TEST(PartitionRecordFields, TheWriterIsTextOrAbsentAndANullReadsAsAbsent) {
  const OrderedJson good = OrderedJson::parse(R"({"v": {"integerValue": "3"}, "recordUid": {"stringValue": "c1"},
      "keyVersion": {"integerValue": "1"}, "updatedAt": {"integerValue": "1700"}, "deletedAt": {"booleanValue": false},
      "bucketLen": {"integerValue": "256"}, "nonce": {"bytesValue": "bm9uY2U="}, "ct": {"bytesValue": "Y3Q="}})");
  struct Case {
    const char* name;
    const char* writer;  // the field's wire value; none for no field
    std::optional<QString> read;
    bool fails;
  };
  const Case cases[] = {
      {"absent", nullptr, std::nullopt, false},
      {"null", R"({"nullValue": null})", std::nullopt, false},
      {"text", R"({"stringValue": "cap-1"})", QStringLiteral("cap-1"), false},
      {"empty text", R"({"stringValue": ""})", QString(), false},
      {"integer", R"({"integerValue": "7"})", std::nullopt, true},
      {"map", R"({"mapValue": {"fields": {}}})", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedJson wire = good;
    if (c.writer != nullptr) wire["writerDeviceId"] = OrderedJson::parse(c.writer);
    const FirestoreFields fields = decodeFields(wire);
    if (c.fails) {
      EXPECT_THROW((void)partitionRecordFromFields(fields), CloudDocumentShapeError);
      continue;
    }
    const PartitionRecord record = partitionRecordFromFields(fields);
    EXPECT_EQ(record.writerDeviceId, c.read);
    EXPECT_EQ(record.container.recordUid, QStringLiteral("c1"));
  }
}

TEST_F(PartitionRecords, TheWatchTellsANewNewestRecordEveryFifteenSeconds) {
  testsupport::TokenRecorder told;
  const std::unique_ptr<StreamSubscription> watch =
      transport.watchForChanges(kDoc, kUid, kPartition).listen(told.handlers());
  const auto pollsRun = [&](int count) {
    return testsupport::spinUntil([&] {
      return store.requests(FakeDocumentStore::kRunQuery) == count && pollClock->pendingTimers() == 1;
    });
  };
  ASSERT_TRUE(pollsRun(1));
  pollClock->advance(RestPartitionRecordsTransport::kPollInterval);
  ASSERT_TRUE(pollsRun(2));
  EXPECT_TRUE(told.tokens.isEmpty());

  putRecord(0, kServerStart + 1'500);
  pollClock->advance(RestPartitionRecordsTransport::kPollInterval);
  ASSERT_TRUE(pollsRun(3));
  pollClock->advance(RestPartitionRecordsTransport::kPollInterval);
  ASSERT_TRUE(pollsRun(4));
  putRecord(1, kServerStart + 2'000);
  pollClock->advance(RestPartitionRecordsTransport::kPollInterval);
  ASSERT_TRUE(pollsRun(5));
  EXPECT_THAT(told.tokens, ElementsAre(QStringLiteral("c0000@2024-03-01T00:00:00.001500Z"),
                                       QStringLiteral("c0001@2024-03-01T00:00:00.002Z")));

  store.failNext({Fault::Kind::serverError}, 1, FakeDocumentStore::kRunQuery);
  pollClock->advance(RestPartitionRecordsTransport::kPollInterval);
  ASSERT_TRUE(testsupport::spinUntil([&] { return told.error != nullptr; }));
  EXPECT_THROW(std::rethrow_exception(told.error), RestTransportFailure);
  EXPECT_EQ(pollClock->pendingTimers(), 0);
}

TEST_F(PartitionRecords, TheSelectionGivesTheRestTransport) {
  const std::shared_ptr<PartitionRecordsTransport> chosen = partitionRecordsTransportFor(access(), tokenGetter(), clock);
  ASSERT_NE(dynamic_cast<RestPartitionRecordsTransport*>(chosen.get()), nullptr);
  putRecord(0, kServerStart);
  EXPECT_EQ(awaited(chosen->fetchRecent(kDoc, kUid, kPartition)).size(), 1u);
}

}  // namespace
}  // namespace pv
