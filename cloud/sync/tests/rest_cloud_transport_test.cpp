#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPromise>

#include <algorithm>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/sync/record_documents.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/tests/sync_fixture.h"
#include "cloud/testing/recording_message_handler.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeDocumentStore;
using testsupport::awaited;
using testsupport::kServerStart;
using Fault = FakeDocumentStore::Fault;

const QString kDoc = QStringLiteral("doc1");
const std::string kRecords = "documents/doc1/records/";
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

// The error's text, "" for none.
std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class SyncRecords : public testsupport::SyncFixture {
 protected:
  // The watches' and the head write's clock; the client's time limits keep
  // the fixture's.
  std::shared_ptr<FakeClock> pollClock = std::make_shared<FakeClock>();
  PollingRestCloudTransport transport{client(),
                                      [this](const QString& user) {
                                        writerAsks.append(user);
                                        return QtFuture::makeReadyFuture(writerId);
                                      },
                                      PollingPolicy{PollingPolicy::kInterval, pollClock}};

  void write(const std::vector<RecordToWrite>& records) { awaited(transport.writeRecords(kUid, kDoc, records)); }
  // One commit of records r<from>..r<to - 1> (uids padded to sort as numbers).
  void writeRange(int from, int to) {
    std::vector<RecordToWrite> records;
    for (int i = from; i < to; ++i) records.push_back(recordOf(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'))));
    write(records);
  }
  std::vector<SyncRecordContainer> after(const QString& recordUid, std::int64_t micros) {
    return awaited(transport.fetchRecordsUpdatedAfter(kUid, kDoc, recordUid, micros, 17));
  }
  std::vector<SyncRecordContainer> window(const QString& recordUid, std::optional<std::int64_t> micros,
                                          std::int64_t ceiling, std::int64_t floor) {
    return awaited(transport.fetchRecordsInOverlapWindow(kUid, kDoc, recordUid, micros, ceiling, floor, 17));
  }
  static QStringList uidsOf(const std::vector<SyncRecordContainer>& records) {
    QStringList uids;
    for (const SyncRecordContainer& record : records) uids.append(record.recordUid);
    return uids;
  }

  std::optional<QString> writerId = QStringLiteral("dev-1");
  QStringList writerAsks;
};

TEST_F(SyncRecords, AWriteIsOneCommitOfTheRecordsThenTheHeadMarker) {
  write({});
  EXPECT_EQ(store.requests(), 0);
  EXPECT_TRUE(writerAsks.isEmpty());

  serverMicros = kServerStart + 123'456;
  write({recordOf(QStringLiteral("r1")), recordOf(QStringLiteral("r2"), {19'000, kAccount})});
  EXPECT_EQ(store.requests(FakeDocumentStore::kCommit), 2);
  EXPECT_THAT(lastBatch(), ElementsAre("set documents/doc1/meta/head [writerDeviceId,atMillis] +time atMillis"));
  EXPECT_THAT(writerAsks, ElementsAre(kUid));
  const FirestoreFields head = *stored("documents/doc1/meta/head");
  EXPECT_EQ(*head.find(QStringLiteral("writerDeviceId")), FirestoreValue(QStringLiteral("dev-1")));
  EXPECT_EQ(*head.find(QStringLiteral("atMillis")), FirestoreValue(FirestoreTimestamp{kServerStart + 123'456}));

  const FirestoreFields scoped = *stored(kRecords + "r2");
  EXPECT_EQ(scoped.names(), (QStringList{"recordUid", "v", "keyVersion", "updatedAt", "serverUpdatedAt", "deletedAt",
                                         "bucketLen", "nonce", "ct", "date", "accountId"}));
  EXPECT_EQ(stored(kRecords + "r1")->names().size(), 9);

  // Read back as written, with the commit's time to the microsecond.
  SyncRecordContainer first = containerOf(QStringLiteral("r1"));
  SyncRecordContainer second = containerOf(QStringLiteral("r2"));
  first.serverUpdatedAt = second.serverUpdatedAt = kServerStart + 123'456;
  EXPECT_THAT(after(QString(), 0), ElementsAre(first, second));

  // Without a device id there is no head write.
  writerId = QString();
  write({recordOf(QStringLiteral("r3"))});
  EXPECT_EQ(store.requests(FakeDocumentStore::kCommit), 3);
}

TEST_F(SyncRecords, RefusedAndFailedWritesRaiseTheirErrorsAndLeaveNothing) {
  store.refuseRecordUid("r-refused");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<RecordToWrite> records;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a refused record uid", [] {}, {recordOf(QStringLiteral("r1")), recordOf(QStringLiteral("r-refused"))},
       "SyncWriteRefused: sync write refused"},
      {"an account uid that is not lower-case hex", [] {},
       {recordOf(QStringLiteral("r1"), {1, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")})},
       "SyncWriteRefused: sync write refused"},
      {"a dropped connection", [&] { store.failNext({Fault::Kind::drop}, 1, FakeDocumentStore::kCommit); },
       {recordOf(QStringLiteral("r1"))}, "CloudUnreachable"},
      {"a server error", [&] { store.failNext({Fault::Kind::serverError}, 1, FakeDocumentStore::kCommit); },
       {recordOf(QStringLiteral("r1"))},
       "RestCloudTransport.writeRecords failed (FirestoreFailureKind.serverError): Firestore replied 500: The "
       "service encountered an internal error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const int commits = store.requests(FakeDocumentStore::kCommit);
    EXPECT_EQ(errorText([&] { write(c.records); }), c.error);
    EXPECT_EQ(store.requests(FakeDocumentStore::kCommit), commits + 1);  // no head write
    EXPECT_TRUE(storedPaths().empty());
  }
  EXPECT_THROW(write({recordOf(QStringLiteral("r-refused"))}), SyncWriteRefused);
  store.failNext({Fault::Kind::drop}, 1, FakeDocumentStore::kCommit);
  EXPECT_THROW(write({recordOf(QStringLiteral("r1"))}), CloudUnreachable);
}

TEST_F(SyncRecords, AFailedHeadWriteIsLoggedAndTheWriteStillSucceeds) {
  testing::RecordingMessageHandler log;
  const QString prefix = QStringLiteral(
      "pv.cloud.sync.records: RestCloudTransport: the head bump failed, the records are committed and other devices catch up when opened: ");
  store.failRequest(2, {Fault::Kind::serverError}, FakeDocumentStore::kCommit);
  write({recordOf(QStringLiteral("r1"))});
  EXPECT_TRUE(stored(kRecords + "r1").has_value());
  EXPECT_FALSE(stored("documents/doc1/meta/head").has_value());
  EXPECT_TRUE(log.lines().contains(
      prefix + "head write failed (FirestoreFailureKind.serverError): Firestore replied 500: The service "
               "encountered an internal error."))
      << log.lines().join('\n').toStdString();

  // A head write past 8 s is left behind.
  store.failRequest(2, {Fault::Kind::delay, std::chrono::minutes(10)}, FakeDocumentStore::kCommit);
  QFuture<void> slow = transport.writeRecords(kUid, kDoc, {recordOf(QStringLiteral("r2"))});
  // Its head commit has reached the store.
  ASSERT_TRUE(testsupport::spinUntil([&] { return store.requests(FakeDocumentStore::kCommit) == 4; }));
  pollClock->advance(std::chrono::milliseconds(7'999));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_FALSE(slow.isFinished());
  pollClock->advance(std::chrono::milliseconds(1));
  awaited(slow);
  EXPECT_TRUE(log.lines().contains(prefix + "the head write did not finish within 8 s"));
}

TEST_F(SyncRecords, CursorAndWindowReadsFollowServerTimeThenRecordUid) {
  // Three commits at t1 < t2 < t3; r0000 and r0001 share t1.
  const std::int64_t t1 = kServerStart + 10, t2 = kServerStart + 20, t3 = kServerStart + 30;
  serverMicros = t1;
  writeRange(0, 2);
  serverMicros = t2;
  writeRange(2, 3);
  serverMicros = t3;
  writeRange(3, 4);
  // A record the store has not stamped is left out of every ordered read.
  put(kRecords + "unstamped", {{"recordUid", "unstamped"}, {"v", 3}, {"keyVersion", 2}, {"updatedAt", 1},
                               {"deletedAt", false}, {"bucketLen", 256}, {"nonce", QByteArray(24, 'n')},
                               {"ct", QByteArray(2, 'c')}});

  struct Case {
    const char* name;
    std::function<std::vector<SyncRecordContainer>()> read;
    QStringList uids;
  };
  const std::vector<Case> cases = {
      {"from the start", [&] { return after(QString(), 0); }, {"r0000", "r0001", "r0002", "r0003"}},
      {"after a record of a shared time", [&] { return after("r0000", t1); }, {"r0001", "r0002", "r0003"}},
      {"after the last of a time", [&] { return after("r0001", t1); }, {"r0002", "r0003"}},
      {"after the newest", [&] { return after("r0003", t3); }, {}},
      {"a window's bounds are inclusive", [&] { return window(QString(), std::nullopt, t2, t1); },
       {"r0000", "r0001", "r0002"}},
      {"a window of one instant", [&] { return window(QString(), std::nullopt, t2, t2); }, {"r0002"}},
      {"a window after a cursor", [&] { return window("r0000", t1, t3, t1); }, {"r0001", "r0002", "r0003"}},
      {"a window after its ceiling", [&] { return window("r0002", t2, t2, t1); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(uidsOf(c.read()), c.uids);
  }
  EXPECT_EQ(awaited(transport.fetchHighestServerMicros(kUid, kDoc)), t3);
  EXPECT_EQ(awaited(transport.fetchHighestServerMicros(kUid, QStringLiteral("empty"))), std::nullopt);
}

TEST_F(SyncRecords, ReadsTakePagesOfFiveHundred) {
  serverMicros = kServerStart + 1;
  writeRange(0, 300);
  serverMicros = kServerStart + 2;
  writeRange(300, 501);
  const std::vector<SyncRecordContainer> page = after(QString(), 0);
  ASSERT_EQ(page.size(), 500u);
  EXPECT_EQ(uidsOf(after(page.back().recordUid, *page.back().serverUpdatedAt)), QStringList{"r0500"});
  // The window without an after-time starts at its floor.
  const std::vector<SyncRecordContainer> inWindow = window(QString(), std::nullopt, kServerStart + 2, kServerStart);
  ASSERT_EQ(inWindow.size(), 500u);
  EXPECT_EQ(inWindow.front().recordUid, QStringLiteral("r0000"));
  EXPECT_EQ(inWindow.back().recordUid, QStringLiteral("r0499"));
}

TEST_F(SyncRecords, AMalformedRecordReadsAsUnreadableWithTheRestOfItsPage) {
  writeRange(0, 3);
  const FirestoreFields good = *stored(kRecords + "r0001");
  const auto with = [&](const QString& name, FirestoreValue value) {
    FirestoreFields fields = good;
    fields.set(name, std::move(value));
    return fields;
  };
  FirestoreFields noDeletedAt;
  for (const FirestoreField& field : good) {
    if (field.name != QStringLiteral("deletedAt")) noDeletedAt.set(field.name, field.value);
  }
  for (const FirestoreFields& bad :
       {noDeletedAt, with("v", "3"), with("keyVersion", -1), with("updatedAt", "1700"),
        with("deletedAt", 0), with("bucketLen", 2.0), with("nonce", "bm9uY2U="), with("ct", FirestoreValue())}) {
    put(kRecords + "r0001", bad);
    EXPECT_THROW((void)syncRecordFromFields(bad), CloudDocumentShapeError);
    const std::vector<SyncRecordContainer> page = after(QString(), 0);
    ASSERT_EQ(uidsOf(page), QStringList({"r0000", "r0001", "r0002"}));
    EXPECT_FALSE(page[0].unreadable);
    EXPECT_FALSE(page[2].unreadable);
    // The damaged record keeps what the cursor needs, and nothing else.
    SyncRecordContainer kept;
    kept.recordUid = QStringLiteral("r0001");
    kept.serverUpdatedAt = page[0].serverUpdatedAt;
    kept.unreadable = QString::fromUtf8(errorText([&] { (void)syncRecordFromFields(bad); }));
    EXPECT_EQ(page[1], kept);
  }
  // A uid that is not text reads as none; the server time still reads.
  put(kRecords + "r0001", with("recordUid", 7));
  const std::vector<SyncRecordContainer> page = after(QString(), 0);
  ASSERT_EQ(page.size(), 3u);
  const auto damaged = std::find_if(page.begin(), page.end(), [](const auto& c) { return c.unreadable.has_value(); });
  ASSERT_NE(damaged, page.end());
  EXPECT_TRUE(damaged->recordUid.isEmpty());
  EXPECT_TRUE(damaged->serverUpdatedAt.has_value());
  // A real edit time is truncated; another kind of server time reads as none.
  put(kRecords + "r0001", with("updatedAt", 1700.9));
  EXPECT_EQ(after(QString(), 0).at(1).updatedAtMillis, 1700u);
  EXPECT_EQ(syncRecordFromFields(with("serverUpdatedAt", "soon")).serverUpdatedAt, std::nullopt);
}

TEST_F(SyncRecords, AFlippedCiphertextByteReadsBackAsStored) {
  writeRange(0, 1);
  ASSERT_TRUE(store.flipStoredByte(under(kRecords + "r0000"), "ct", 5));
  const SyncRecordContainer read = after(QString(), 0).front();
  QByteArray expected = containerOf("r0000").ct;
  expected[5] = static_cast<char>(expected[5] ^ 1);
  EXPECT_EQ(read.ct, expected);
}

TEST_F(SyncRecords, FailedReadsNameTheOperationOrTheOutage) {
  struct Case {
    const char* operation;
    std::function<void()> read;
  };
  const std::vector<Case> cases = {
      {"fetchRecordsUpdatedAfter", [&] { (void)after(QString(), 0); }},
      {"fetchRecordsInOverlapWindow", [&] { (void)window(QString(), 0, 1, 0); }},
      {"fetchHighestServerMicros", [&] { (void)awaited(transport.fetchHighestServerMicros(kUid, kDoc)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    store.failNext({Fault::Kind::drop}, 1, FakeDocumentStore::kRunQuery);
    EXPECT_EQ(errorText(c.read), "CloudUnreachable");
    store.failNext({Fault::Kind::serverError, {}, 503}, 1, FakeDocumentStore::kRunQuery);
    EXPECT_THAT(errorText(c.read), HasSubstr(std::string("RestCloudTransport.") + c.operation +
                                             " failed (FirestoreFailureKind.serverError): "));
  }
  const QString otherUser = QStringLiteral("u2");
  EXPECT_EQ(errorText([&] { (void)awaited(transport.fetchRecordsUpdatedAfter(otherUser, kDoc, {}, 0)); }),
            "RestCloudTransport.fetchRecordsUpdatedAfter failed (FirestoreFailureKind.permissionDenied): Missing or "
            "insufficient permissions.");
}

class SyncWatch : public SyncRecords {
 protected:
  std::unique_ptr<StreamSubscription> listen(const QString& recordUid, std::int64_t micros) {
    return transport.watchRecordsAfter(kUid, kDoc, recordUid, micros).listen(told.handlers());
  }
  // Runs the polls that fall due within `by`, each to its end.
  void pollFor(std::chrono::milliseconds by) {
    const int before = store.requests(FakeDocumentStore::kRunQuery);
    const int due = static_cast<int>(by / PollingPolicy::kInterval);
    for (int i = 1; i <= due; ++i) {
      pollClock->advance(PollingPolicy::kInterval);
      ASSERT_TRUE(testsupport::spinUntil([&] { return pollClock->pendingTimers() == 1; }));
      ASSERT_EQ(store.requests(FakeDocumentStore::kRunQuery), before + i);
    }
  }

  testsupport::TokenRecorder told;
};

TEST_F(SyncWatch, TellsTheFirstRecordAfterTheCursorOnceAndEachChange) {
  const std::int64_t t1 = kServerStart + 1'000;
  serverMicros = t1;
  writeRange(0, 1);
  const std::unique_ptr<StreamSubscription> watch = listen(QStringLiteral("r0000"), t1);
  // The first poll runs at once and finds nothing after the cursor.
  ASSERT_TRUE(testsupport::spinUntil([&] { return pollClock->pendingTimers() == 1; }));
  EXPECT_EQ(store.requests(FakeDocumentStore::kRunQuery), 1);
  EXPECT_TRUE(told.tokens.isEmpty());
  pollFor(std::chrono::minutes(2));
  EXPECT_TRUE(told.tokens.isEmpty());

  serverMicros = t1 + 5'000;
  writeRange(1, 2);
  pollFor(std::chrono::minutes(1));
  EXPECT_THAT(told.tokens, ElementsAre(QStringLiteral("r0001@%1").arg(t1 + 5'000)));
  pollFor(std::chrono::minutes(3));
  EXPECT_EQ(told.tokens.size(), 1);

  // A commit that became visible below the time the watch has read is the
  // new first record after the cursor.
  store.stampNextCommitBelowRead();
  writeRange(2, 3);
  pollFor(std::chrono::minutes(1));
  EXPECT_THAT(told.tokens, ElementsAre(QStringLiteral("r0001@%1").arg(t1 + 5'000),
                                       QStringLiteral("r0002@%1").arg(t1 + 4'999)));
  EXPECT_FALSE(told.error);
  EXPECT_FALSE(told.done);
  ChangeTokenStream stream = transport.watchRecordsAfter(kUid, kDoc, {}, 0);
  const std::unique_ptr<StreamSubscription> once = stream.listen({});
  EXPECT_THROW((void)stream.listen({}), StateError);
}

TEST_F(SyncWatch, AFailedPollEndsTheStreamWithItsError) {
  struct Case {
    const char* name;
    Fault fault;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a dropped connection", {Fault::Kind::drop}, "CloudUnreachable"},
      {"a refusal", {Fault::Kind::serverError, {}, 403},
       "PollingRestCloudTransport.watchRecordsAfter failed (FirestoreFailureKind.permissionDenied)"},
      {"a server error", {Fault::Kind::serverError},
       "PollingRestCloudTransport.watchRecordsAfter failed (FirestoreFailureKind.serverError)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told = {};
    const int queries = store.requests(FakeDocumentStore::kRunQuery);
    store.failRequest(2, c.fault, FakeDocumentStore::kRunQuery);
    const std::unique_ptr<StreamSubscription> watch = listen(QString(), 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return pollClock->pendingTimers() == 1; }));
    pollClock->advance(PollingPolicy::kInterval);
    ASSERT_TRUE(testsupport::spinUntil([&] { return told.error != nullptr; }));
    EXPECT_EQ(errorText([&] { std::rethrow_exception(told.error); }), c.error);
    EXPECT_EQ(pollClock->pendingTimers(), 0);
    pollClock->advance(std::chrono::minutes(5));
    EXPECT_EQ(store.requests(FakeDocumentStore::kRunQuery), queries + 2);
    EXPECT_FALSE(told.done);
  }
}

TEST_F(SyncWatch, ACancelledWatchTellsNothingMore) {
  serverMicros = kServerStart + 7;
  writeRange(0, 1);
  // Cancelled with its first poll in flight.
  {
    const std::unique_ptr<StreamSubscription> watch = listen(QString(), 0);
    watch->cancel();
    ASSERT_TRUE(testsupport::spinUntil([&] { return store.requests(FakeDocumentStore::kRunQuery) == 1; }));
  }
  // Cancelled between polls.
  testsupport::TokenRecorder second;
  std::unique_ptr<StreamSubscription> watch =
      transport.watchRecordsAfter(kUid, kDoc, QString(), 0).listen(second.handlers());
  ASSERT_TRUE(testsupport::spinUntil([&] { return second.tokens.size() == 1; }));
  watch.reset();
  EXPECT_EQ(pollClock->pendingTimers(), 0);
  writeRange(1, 2);
  pollClock->advance(std::chrono::minutes(5));
  EXPECT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(store.requests(FakeDocumentStore::kRunQuery), 2);
  EXPECT_TRUE(told.tokens.isEmpty());
  EXPECT_EQ(second.tokens.size(), 1);
}

TEST_F(SyncWatch, TheSelectionGivesThePollingTransport) {
  const std::shared_ptr<CloudChangeWatcher> chosen = syncTransportFor(
      access(), tokenGetter(), [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); },
      clock);
  ASSERT_NE(dynamic_cast<PollingRestCloudTransport*>(chosen.get()), nullptr);
  serverMicros = kServerStart + 3;
  awaited(chosen->writeRecords(kUid, kDoc, {recordOf(QStringLiteral("r1"))}));
  EXPECT_EQ(awaited(chosen->fetchHighestServerMicros(kUid, kDoc)), kServerStart + 3);
}

}  // namespace
}  // namespace pv
