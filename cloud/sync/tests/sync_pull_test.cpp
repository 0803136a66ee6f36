#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "cloud/keys/codec/document_uid_key_record.h"
#include "cloud/sync/pull_staging.h"
#include "cloud/sync/tests/sync_pull_fixture.h"
#include "database/engine/database_error.h"
#include "database/stamps/skipped_record_stamps.h"

namespace pv {
namespace {

using testsupport::awaited;
using testsupport::kPullDoc;
using testsupport::kSecondMicros;
using testsupport::kServerStartMicros;

constexpr std::int64_t kWindow = 30 * kSecondMicros;

class SyncPullTest : public testsupport::SyncPullFixture {
 protected:
  // Back to a document that never pulled, from an empty cloud.
  void startOver() {
    exec("DELETE FROM transactions WHERE uid LIKE 't%'");
    exec("DELETE FROM settings WHERE key LIKE 'sync.%' OR key LIKE 'uidkey.%'");
    exec("DELETE FROM pending_changes");
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
    service = makeService();
  }
  // A pull whose first main-pass page is held: once the page is asked for.
  QFuture<PullCounts> pullHeldAtItsFirstPage() {
    scripted->holdMainPages = true;
    QFuture<PullCounts> pulling = service->pull();
    EXPECT_TRUE(testsupport::spinUntil([&] { return scripted->heldPages() == 1; }, 60000));
    scripted->holdMainPages = false;
    return pulling;
  }
};

TEST_F(SyncPullTest, AFirstPullOfAnEmptyCloudMintsTheUidKeyAndLeavesTheFloor) {
  const PullCounts counts = pullNow();
  EXPECT_EQ(counts, PullCounts{});
  EXPECT_EQ(scripted->mainPages, 1);
  EXPECT_EQ(floor().value_or(0), 0);
  EXPECT_EQ(cursor().value_or(0), 0);
  const std::optional<DocumentUidKeyState> key = uidKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_FALSE(key->confirmed);
  // Unconfirmed: queued for push.
  EXPECT_TRUE(queued(QString::fromLatin1(kDocumentUidKeyRecordUid)).has_value());
}

TEST_F(SyncPullTest, AFirstPullPagesToTheLastRecordAndPutsTheFloorBelowTheNewest) {
  struct Case {
    int records;
    int mainPages;
  };
  for (const Case c : {Case{1200, 3}, Case{500, 2}}) {
    SCOPED_TRACE(c.records);
    exec("DELETE FROM transactions WHERE uid LIKE 't%'");
    exec("DELETE FROM settings WHERE key LIKE 'sync.%'");
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
    service = makeService();
    scripted->mainPages = 0;
    scripted->windowPages = 0;
    const std::int64_t before = serverMicros;
    writeTransactions(1, c.records);
    const std::int64_t highest = serverMicros;
    ASSERT_GT(highest, before);
    const PullCounts counts = pullNow();
    EXPECT_EQ(counts.fetched, c.records);
    EXPECT_EQ(counts.applied, c.records);
    EXPECT_EQ(scripted->mainPages, c.mainPages);
    EXPECT_EQ(scripted->windowPages, 0);
    EXPECT_EQ(cursor(), highest);
    EXPECT_EQ(setting(settingKeys::lastSyncedAtRecordUid(kPullDoc)), txUid(c.records));
    EXPECT_EQ(floor(), highest - kWindow);
    EXPECT_EQ(transactionsFromCloud(), c.records);
  }
}

TEST_F(SyncPullTest, APageWithoutServerTimesStopsThePassAndMintsNoKey) {
  writeTransactions(1, 3);
  scripted->unstamped = true;
  const PullCounts counts = pullNow();
  EXPECT_EQ(counts.fetched, 3);
  EXPECT_EQ(scripted->mainPages, 1);
  EXPECT_EQ(cursor().value_or(0), 0);
  EXPECT_EQ(floor().value_or(0), 0);
  EXPECT_FALSE(uidKey().has_value());
}

TEST_F(SyncPullTest, AVersionMetInTheWindowAndTheMainPassIsAppliedOnce) {
  writeTransactions(1, 1);
  (void)pullNow();
  // Same server time as the cursor, a later uid: inside the window and
  // after the cursor.
  serverMicros -= kSecondMicros;
  writeTransactions(2, 2);
  const PullCounts counts = pullLater();
  EXPECT_EQ(scripted->windowPages, 1);
  EXPECT_EQ(counts.fetched, 2);  // t1 again in the window, t2 once
  EXPECT_EQ(counts.applied, 1);
  EXPECT_EQ(transactionsFromCloud(), 2);
}

TEST_F(SyncPullTest, ThreePullsWithoutNewRecordsSettleTheWindowAndThenSkipIt) {
  writeTransactions(1, 2);
  (void)pullNow();
  const std::int64_t top = *cursor();
  service = makeService();
  struct Step {
    std::int64_t floor;
    int windowPages;
  };
  for (const Step step : {Step{top - kWindow, 1}, Step{top, 1}, Step{top, 0}}) {
    scripted->windowPages = 0;
    (void)pullLater();
    EXPECT_EQ(floor(), step.floor);
    EXPECT_EQ(scripted->windowPages, step.windowPages);
  }
}

TEST_F(SyncPullTest, ARecordUnderAMissingKeyHoldsTheFloorOnlyAboveTheHighestHeldKey) {
  struct Case {
    std::uint32_t version;
    bool held;
  };
  for (const Case c : {Case{3, false}, Case{5, true}}) {
    SCOPED_TRACE(c.version);
    exec("DELETE FROM settings WHERE key LIKE 'sync.%'");
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
    service = makeService();
    service->setHeldKeys(heldKeys({1}));
    writeTransactions(1, 1);
    writeTransactions(2, 2, c.version);
    const std::int64_t sealed = serverMicros;
    const PullCounts first = pullNow();
    EXPECT_EQ(first.needsNewerKeyVersion, 1);
    EXPECT_EQ(first.missingKeyVersions, std::set<qint64>{c.version});
    EXPECT_EQ(holdSince().has_value(), c.held);
    EXPECT_EQ(floor().value_or(0),
              0);  // no first-pull floor while a key is missing
    for (int i = 0; i < 3; ++i) (void)pullLater();
    if (c.held) {
      EXPECT_LE(floor(), sealed);
      EXPECT_TRUE(holdSince().has_value());
    } else {
      EXPECT_EQ(floor(), cursor());  // passed it
    }
  }
}

TEST_F(SyncPullTest, AHeldRecordIsReadAgainAndAppliedOnceItsKeyArrives) {
  writeTransactions(1, 1, 5);
  const std::int64_t sealed = serverMicros;
  (void)pullNow();
  const std::optional<qint64> since = holdSince();
  ASSERT_TRUE(since.has_value());
  const PullCounts again = pullLater();
  EXPECT_EQ(again.needsNewerKeyVersion, 1);  // read again in the window
  EXPECT_GE(scripted->windowPages, 1);
  EXPECT_LE(floor(), sealed);
  EXPECT_EQ(holdSince(), since);
  service->setHeldKeys(heldKeys({1, 5}));
  const PullCounts applied = pullLater();
  EXPECT_EQ(applied.applied, 1);
  EXPECT_EQ(applied.needsNewerKeyVersion, 0);
  EXPECT_FALSE(holdSince().has_value());
  EXPECT_EQ(transactionsFromCloud(), 1);
}

TEST_F(SyncPullTest, AHoldOfFourteenDaysHasExpired) {
  struct Case {
    qint64 ageMillis;
    bool kept;
  };
  for (const Case c : {Case{1'209'600'000, false}, Case{1'209'599'999, true}}) {
    SCOPED_TRACE(c.ageMillis);
    exec("DELETE FROM settings WHERE key LIKE 'sync.%'");
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
    writeTransactions(1, 1, 5);
    const qint64 start = clock.now().toMSecsSinceEpoch() - c.ageMillis;
    db->setSetting(settingKeys::keyHoldSince(kPullDoc), QString::number(start)).waitForFinished();
    const PullCounts counts = pullNow();
    EXPECT_EQ(counts.needsNewerKeyVersion, 1);
    EXPECT_EQ(holdSince().has_value(), c.kept);
  }
}

TEST_F(SyncPullTest, AFailureInTheMainPassLeavesEverythingAsBefore) {
  writeTransactions(1, 600);
  (void)pullNow();
  const std::optional<qint64> cursorBefore = cursor();
  const std::optional<qint64> floorBefore = floor();
  writeTransactions(601, 1800);
  scripted->failMainPage = 2;
  EXPECT_THROW((void)pullLater(), CloudUnreachable);
  EXPECT_EQ(cursor(), cursorBefore);
  EXPECT_EQ(floor(), floorBefore);
  EXPECT_EQ(transactionsFromCloud(), 600);
  const PullCounts counts = pullLater();
  EXPECT_EQ(counts.applied, 1200);
  EXPECT_EQ(transactionsFromCloud(), 1800);
}

// A record passed by the floor under a key this device lacked (an older
// version, or a newer one after the hold expired) is read again once that
// key is held.
TEST_F(SyncPullTest, ARecordPassedUnderAMissingKeyIsReadAgainOnceTheKeyArrives) {
  struct Case {
    std::uint32_t version;
    bool expiredHold;
  };
  for (const Case c : {Case{3, false}, Case{5, true}}) {
    SCOPED_TRACE(c.version);
    exec("DELETE FROM settings WHERE key LIKE 'sync.%'");
    exec("DELETE FROM transactions WHERE uid LIKE 't%'");
    for (const std::string& path : store.documentPaths()) store.removeDocument(path);
    service = makeService();
    service->setHeldKeys(heldKeys({1}));
    writeTransactions(1, 1, c.version);
    const std::int64_t sealed = serverMicros;
    (void)pullLater();
    serverMicros += 60 * kSecondMicros;
    writeTransactions(2, 2);
    (void)pullLater();
    if (c.expiredHold) {
      ASSERT_TRUE(holdSince().has_value());
      const qint64 start = clock.now().toMSecsSinceEpoch() - 1'209'600'000;
      db->setSetting(settingKeys::keyHoldSince(kPullDoc), QString::number(start)).waitForFinished();
    }
    for (int i = 0; i < 3; ++i) (void)pullLater();
    ASSERT_GT(floor(), sealed);  // passed it
    EXPECT_FALSE(holdSince().has_value());
    EXPECT_EQ(pullLater().needsNewerKeyVersion, 0);  // no longer read
    service->setHeldKeys(heldKeys({1, c.version}));
    const PullCounts counts = pullLater();
    EXPECT_EQ(counts.applied, 1);
    EXPECT_EQ(counts.needsNewerKeyVersion, 0);
    EXPECT_EQ(transactionsFromCloud(), 2);
    EXPECT_FALSE(setting(settingKeys::keySkippedFloor(kPullDoc)).has_value());
    EXPECT_EQ(pullLater().applied, 0);
  }
}

// A record whose fields do not read is junk: the rest of its page applies,
// the cursor moves past it and the next pull goes on.
TEST_F(SyncPullTest, ARecordWhoseFieldsDoNotReadIsJunkAndTheRestApplies) {
  struct Case {
    const char* name;
    const char* field;
    const char* value;  // the wire value; none removes the field
  };
  const Case cases[] = {
      {"ct as text", "ct", R"({"stringValue": "Y3Q="})"},
      {"keyVersion as text", "keyVersion", R"({"stringValue": "4"})"},
      {"negative updatedAt", "updatedAt", R"({"integerValue": "-1"})"},
      {"ct missing", "ct", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    writeTransactions(1, 3);
    const std::int64_t written = serverMicros.load();
    // The page's last record, which the cursor must pass.
    const QString damaged = txUid(3);
    const std::string path = ("sync_docs/" + testsupport::kPullUser + "/documents/" + kPullDoc + "/records/" + damaged)
                                 .toStdString();
    nlohmann::json fields = nlohmann::json::parse(store.fieldsOf(path).value());
    if (c.value != nullptr) {
      fields[c.field] = nlohmann::json::parse(c.value);
    } else {
      fields.erase(c.field);
    }
    store.putDocument(path, fields.dump());

    const PullCounts counts = pullLater();
    EXPECT_EQ(counts.applied, 2);
    EXPECT_EQ(counts.junkRecordUids, std::set<QString>{damaged});
    EXPECT_EQ(transactionsFromCloud(), 2);
    EXPECT_EQ(cursor(), written);
    EXPECT_EQ(setting(settingKeys::lastSyncedAtRecordUid(kPullDoc)), damaged);

    writeTransactions(4, 4);
    EXPECT_EQ(pullLater().applied, 1);
    EXPECT_EQ(transactionsFromCloud(), 3);
    EXPECT_EQ(setting(settingKeys::lastSyncedAtRecordUid(kPullDoc)), txUid(4));
  }
}

TEST_F(SyncPullTest, ARecordThatFailsToOpenIsJunkUntilALaterVersionOpens) {
  SyncRecordContainer junk = sealTransaction(txUid(1), 200);
  junk.ct[3] = static_cast<char>(junk.ct[3] ^ 1);
  writeToCloud({junk});
  const PullCounts first = pullNow();
  EXPECT_EQ(first.junkRecordUids, std::set<QString>{txUid(1)});
  EXPECT_EQ(first.fetched, 0);
  EXPECT_EQ(awaited(skippedRecordStampMillis(*db, txUid(1))), 200'000);
  writeToCloud({sealTransaction(txUid(1), 300)});
  const PullCounts second = pullLater();
  EXPECT_TRUE(second.junkRecordUids.empty());
  EXPECT_EQ(second.applied, 1);
  EXPECT_FALSE(awaited(skippedRecordStampMillis(*db, txUid(1))).has_value());
}

TEST_F(SyncPullTest, TheChangeWatchStartsAfterTheCursor) {
  writeTransactions(1, 1);
  (void)pullNow();
  writeTransactions(2, 2);
  QStringList tokens;
  std::unique_ptr<StreamSubscription> subscription =
      service->watchChanges().listen(MarkerHandlers{[&](const QString& told) { tokens << told; }, {}, {}});
  ASSERT_TRUE(testsupport::spinUntil([&] { return !tokens.isEmpty(); }, 60000));
  EXPECT_EQ(tokens.front(), txUid(2) + u'@' + QString::number(serverMicros.load()));
  subscription->cancel();
}

TEST_F(SyncPullTest, ARecordVisibleBelowASettledCursorIsNotPickedUp) {
  writeTransactions(1, 1);
  for (int i = 0; i < 3; ++i) (void)pullLater();
  ASSERT_EQ(floor(), cursor());
  store.stampNextCommitBelowRead();
  writeTransactions(2, 2);
  const PullCounts counts = pullLater();
  EXPECT_EQ(counts.fetched, 0);
  EXPECT_EQ(transactionsFromCloud(), 1);
}

TEST_F(SyncPullTest, AWrittenRecordReplacesItsQueuedChange) {
  exec(
      "INSERT INTO pending_changes (record_uid, record_type, updated_at, "
      "deleted_at) VALUES (?, 'Transaction', 100, 0), "
      "('other', 'Transaction', 100, 0)",
      {txUid(1)});
  writeTransactions(1, 1);
  (void)pullNow();
  EXPECT_FALSE(queued(txUid(1)).has_value());
  EXPECT_TRUE(queued(QStringLiteral("other")).has_value());
  EXPECT_EQ(awaited(service->dropPendingChangesReplacedBy({})), 0);
  EXPECT_EQ(awaited(service->dropPendingChangesReplacedBy({QStringLiteral("other"), QStringLiteral("none")})), 1);
}

// The fetch waits in no task of the document: while a page is on its way,
// the document reads and writes, also when the application's thread blocks
// on it, and the pull lands once the page comes.
TEST_F(SyncPullTest, TheDocumentReadsAndWritesWhileAPullWaitsForAPage) {
  writeTransactions(1, 3);
  QFuture<PullCounts> pulling = pullHeldAtItsFirstPage();
  db->setSetting(QStringLiteral("test.meanwhile"), QStringLiteral("1")).waitForFinished();
  exec("UPDATE accounts SET name = 'Wallet' WHERE id = 1");
  EXPECT_EQ(setting(QStringLiteral("test.meanwhile")), QStringLiteral("1"));
  EXPECT_FALSE(pulling.isFinished());
  EXPECT_EQ(transactionsFromCloud(), 0);
  scripted->releaseHeld();
  EXPECT_EQ(awaited(pulling).applied, 3);
  EXPECT_EQ(transactionsFromCloud(), 3);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM accounts WHERE name = 'Wallet'"), 1);
}

TEST_F(SyncPullTest, AServiceGoneWhileItsPullWaitsForAPageLeavesTheDocumentAsItWas) {
  writeTransactions(1, 3);
  QFuture<PullCounts> pulling = pullHeldAtItsFirstPage();
  service.reset();
  scripted->releaseHeld();
  ASSERT_TRUE(testsupport::spinUntil([&] { return pulling.isFinished(); }, 60000));
  EXPECT_TRUE(pulling.isCanceled());
  EXPECT_EQ(transactionsFromCloud(), 0);
  EXPECT_FALSE(cursor().has_value());
}

// Another pull lands between this one's fetch and its apply, further than
// this one fetched: what this one fetched is stale, so it writes none of it
// (its cursor would go back) and starts again from the moved cursor.
TEST_F(SyncPullTest, APullWhoseCursorMovedAfterItFetchedStartsAgainFromIt) {
  writeTransactions(1, 3);
  std::unique_ptr<SyncService> other = makeService();
  other->setHeldKeys(heldKeys({1}));
  bool landed = false;
  service->setBeforeApply([&] {
    if (std::exchange(landed, true)) return;
    writeTransactions(4, 5);
    EXPECT_EQ(awaited(other->pull()).applied, 5);
  });
  scripted->windowPages = 0;
  const PullCounts counts = pullNow();
  ASSERT_TRUE(landed);
  EXPECT_EQ(counts.applied, 0);  // the other pull wrote them all
  EXPECT_EQ(counts.fetched, 5);  // again, in the window behind the moved cursor
  EXPECT_EQ(scripted->windowPages, 1);
  EXPECT_EQ(transactionsFromCloud(), 5);
  EXPECT_EQ(cursor(), serverMicros.load());
  EXPECT_EQ(setting(settingKeys::lastSyncedAtRecordUid(kPullDoc)), txUid(5));
}

// Past the bytes a pull holds in memory its fetched pages wait in the
// staging file; what it applies and stores is the same.
TEST_F(SyncPullTest, APullStagedInAFileLandsAsOneHeldInMemory) {
  struct Landed {
    PullCounts counts;
    std::set<QString> junk;
    // Behind the newest server time.
    std::optional<qint64> cursor;
    std::optional<qint64> floor;
    std::optional<qint64> holdSince;
    qint64 transactions = 0;
    std::optional<qint64> junkStamp;
    bool uidKey = false;
  };
  std::vector<Landed> landed;
  for (const std::size_t heldBytes : {PullStaging::kHeldBytes, std::size_t{4096}}) {
    SCOPED_TRACE(heldBytes);
    startOver();
    service->setPullHeldBytes(heldBytes);
    writeTransactions(1, 1200);
    writeTransactions(1201, 1201, 5);  // under a key not held yet
    SyncRecordContainer junk = sealTransaction(txUid(1202), 200);
    junk.ct[3] = static_cast<char>(junk.ct[3] ^ 1);
    writeToCloud({junk});
    const std::int64_t newest = serverMicros;
    const std::uint64_t stagedBefore = pullStagingBytesWritten();
    const PullCounts counts = pullNow();
    EXPECT_EQ(pullStagingBytesWritten() > stagedBefore, heldBytes < PullStaging::kHeldBytes);
    const auto behind = [newest](std::optional<qint64> micros) {
      return micros ? std::optional(newest - *micros) : std::nullopt;
    };
    landed.push_back(Landed{counts, counts.junkRecordUids, behind(cursor()), behind(floor()), holdSince(),
                            transactionsFromCloud(), awaited(skippedRecordStampMillis(*db, txUid(1202))),
                            uidKey().has_value()});
  }
  ASSERT_EQ(landed.size(), 2U);
  const Landed& memory = landed[0];
  const Landed& file = landed[1];
  EXPECT_EQ(memory.counts.applied, 1200);
  EXPECT_EQ(memory.counts.needsNewerKeyVersion, 1);
  EXPECT_EQ(memory.junk, std::set<QString>{txUid(1202)});
  EXPECT_EQ(file.counts, memory.counts);
  EXPECT_EQ(file.junk, memory.junk);
  EXPECT_EQ(file.cursor, memory.cursor);
  EXPECT_EQ(file.floor, memory.floor);
  EXPECT_EQ(file.holdSince.has_value(), memory.holdSince.has_value());
  EXPECT_EQ(file.transactions, memory.transactions);
  EXPECT_EQ(file.junkStamp, memory.junkStamp);
  EXPECT_EQ(file.uidKey, memory.uidKey);
}

// Everything a pull writes lands in its one transaction: a write refused
// once a page has been applied (the cursor's, by a trigger) leaves nothing,
// also when the pages came through the staging file.
TEST_F(SyncPullTest, AFailureWhileApplyingLeavesNothing) {
  for (const std::size_t heldBytes : {PullStaging::kHeldBytes, std::size_t{4096}}) {
    SCOPED_TRACE(heldBytes);
    startOver();
    service->setPullHeldBytes(heldBytes);
    writeTransactions(1, 1200);
    SyncRecordContainer junk = sealTransaction(txUid(1201), 200);
    junk.ct[3] = static_cast<char>(junk.ct[3] ^ 1);
    writeToCloud({junk});
    exec("INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
         "VALUES (?, 'Transaction', 100, 0)",
         {txUid(7)});
    exec(QStringLiteral("CREATE TRIGGER refuse_cursor BEFORE INSERT ON settings WHEN NEW.key = '%1' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(settingKeys::lastSyncedAt(kPullDoc)));
    EXPECT_THROW((void)pullNow(), DatabaseError);
    EXPECT_EQ(transactionsFromCloud(), 0);
    EXPECT_FALSE(cursor().has_value());
    EXPECT_FALSE(floor().has_value());
    EXPECT_FALSE(uidKey().has_value());
    EXPECT_FALSE(awaited(skippedRecordStampMillis(*db, txUid(1201))).has_value());
    EXPECT_TRUE(queued(txUid(7)).has_value());
    EXPECT_EQ(queueLength(), 1);
    exec("DROP TRIGGER refuse_cursor");
    EXPECT_EQ(pullNow().applied, 1200);
    EXPECT_FALSE(queued(txUid(7)).has_value());
  }
}

}  // namespace
}  // namespace pv
