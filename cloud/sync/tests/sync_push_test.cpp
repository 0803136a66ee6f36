#include "cloud/sync/sync_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/store/tests/store_test_support.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/tests/sync_document.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

using testing::FakeDocumentStore;
using testsupport::awaited;
using testsupport::spinUntil;
using Fault = FakeDocumentStore::Fault;

const QString kUser = QStringLiteral("u1");
const QString kDoc = QString::fromLatin1(testsupport::kTestDocumentUid);
const QString kOpaqueAccount = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

// Transaction uids that sort in their number's order.
QString txUid(int i) { return QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')); }

class SyncPushTest : public testsupport::SyncDocument {
 protected:
  SyncPushTest() {
    exec("INSERT INTO accounts (id, name, uid, updated_at, initial_balance) VALUES (2, 'Bank', ?, 1, '0')",
         {kOpaqueAccount});
  }
  ~SyncPushTest() override {
    service.reset();
    store.stop();
  }

  void addTransaction(int i, qint64 stamp, qint64 accountId = 2, const QString& comment = {}) {
    exec("INSERT INTO transactions (id, account_id, date, type, amount, comment, uid, updated_at) "
         "VALUES (?, ?, 1711879200, 0, '1', ?, ?, ?)",
         {qint64{100 + i}, accountId, comment, txUid(i), stamp});
  }
  // Re-stamps the row and queues it again, as an edit does.
  void restamp(int i, qint64 stamp) {
    exec("UPDATE transactions SET updated_at = ? WHERE uid = ?", {stamp, txUid(i)});
    exec("INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
         "VALUES (?, 'Transaction', ?, 0)",
         {txUid(i), stamp});
  }
  // The fixture's portfolio and accounts count as pushed already.
  void onlyTransactionsQueued() {
    exec("UPDATE portfolios SET updated_at = NULL");
    exec("UPDATE accounts SET updated_at = NULL");
    exec("DELETE FROM pending_changes WHERE record_type <> 'Transaction'");
  }

  // Record uid to its stamp in milliseconds, as stored in the cloud.
  std::map<QString, std::uint64_t> cloudRecords() {
    std::map<QString, std::uint64_t> records;
    for (const SyncRecordContainer& c : awaited(transport->fetchRecordsUpdatedAfter(kUser, kDoc, QString(), 0))) {
      EXPECT_FALSE(records.contains(c.recordUid)) << c.recordUid.toStdString();
      records[c.recordUid] = c.updatedAtMillis;
    }
    return records;
  }
  std::string pushFailure() {
    try {
      (void)awaited(service->pushIsolatingRefused());
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  FakeDocumentStore store{"loftdesk-fake"};
  std::shared_ptr<FakeClock> netClock = std::make_shared<FakeClock>();
  QString token = QString::fromStdString(store.tokenFor("u1"));
  std::shared_ptr<const RestCloudTransport> transport = std::make_shared<PollingRestCloudTransport>(
      FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk-fake"), true},
                          [this] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock),
      [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); },
      PollingPolicy{PollingPolicy::kInterval, netClock});
  std::unique_ptr<SyncService> service = std::make_unique<SyncService>(
      *db, transport, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock), kUser, kDoc, SecretBytes::copyOf(QByteArray(32, '\x42')), 2, loadSodium());
};

TEST_F(SyncPushTest, AnEmptyQueueWritesNothingAndTellsNothing) {
  onlyTransactionsQueued();
  bool told = false;
  const auto tell = [&](const std::set<QString>&) { told = true; };
  EXPECT_EQ(awaited(service->push(tell, tell, tell)), 0);
  EXPECT_FALSE(told);
  EXPECT_EQ(store.requests(FakeDocumentStore::kCommit), 0);
}

TEST_F(SyncPushTest, ADrainWritesWhatItCanAndHoldsTheRestQueued) {
  addTransaction(1, 100);
  addTransaction(2, 100, 1);  // account uid "a1" is not opaque
  addTransaction(3, 100, 2, QString(9000, QLatin1Char('x')));
  exec("INSERT INTO accounts (id, name, uid, initial_balance) VALUES (3, 'New', NULL, '0')");
  addTransaction(4, 100, 3);  // its account has no uid yet
  exec("INSERT INTO transaction_splits (transaction_id, amount, comment) VALUES (101, '1', ?)",
       {QString(2100, QLatin1Char('c'))});
  exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar')");
  exec("INSERT INTO exchange_rates (from_currency_id, to_currency_id, date, rate, uid, updated_at) "
       "VALUES (1, 1, 1704103200, '1', 'r1', 100)");
  exec("INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES ('r1', 'ExchangeRate', 100)");
  std::set<QString> refused, tooLarge, dropped;
  const qint64 pushed = awaited(service->push([&](const std::set<QString>& u) { dropped = u; },
                                              [&](const std::set<QString>& u) { tooLarge = u; },
                                              [&](const std::set<QString>& u) { refused = u; }));
  EXPECT_EQ(refused, (std::set<QString>{txUid(2), txUid(4)}));
  EXPECT_EQ(tooLarge, std::set<QString>{txUid(3)});
  EXPECT_EQ(dropped, std::set<QString>{txUid(1)});
  const std::map<QString, std::uint64_t> cloud = cloudRecords();
  EXPECT_EQ(pushed, static_cast<qint64>(cloud.size()));
  EXPECT_EQ(cloud.at(txUid(1)), 100'000U);
  EXPECT_FALSE(cloud.contains(QStringLiteral("r1")));  // the uid key is not confirmed
  EXPECT_FALSE(queued(txUid(1)));
  for (int held : {2, 3, 4}) EXPECT_TRUE(queued(txUid(held))) << held;
  EXPECT_TRUE(queued(QStringLiteral("r1")));
  const std::optional<std::string> fields = store.fieldsOf("sync_docs/u1/documents/" + kDoc.toStdString() + "/records/t0001");
  ASSERT_TRUE(fields.has_value());
  EXPECT_NE(fields->find(kOpaqueAccount.toStdString()), std::string::npos);
  EXPECT_NE(fields->find("\"19813\""), std::string::npos);  // 1711879200 / 86400

  releaseNaturalKeyTables();
  (void)awaited(service->push());
  EXPECT_TRUE(cloudRecords().contains(QStringLiteral("r1")));
  EXPECT_FALSE(queued(QStringLiteral("r1")));
}

TEST_F(SyncPushTest, ARowReStampedWhileItsCommitIsHeldIsPushedAgain) {
  addTransaction(1, 100);
  store.failNext(Fault{Fault::Kind::delay, std::chrono::milliseconds(400), 200}, 1, FakeDocumentStore::kCommit);
  QFuture<PushOutcome> drain = service->pushIsolatingRefused();
  ASSERT_TRUE(spinUntil([&] { return store.requests(FakeDocumentStore::kCommit) >= 1; }));
  restamp(1, 200);
  (void)awaited(drain);
  EXPECT_EQ(queued(txUid(1)), (std::pair<qint64, bool>{200, false}));
  (void)awaited(service->pushIsolatingRefused());
  EXPECT_FALSE(queued(txUid(1)));
  EXPECT_EQ(cloudRecords().at(txUid(1)), 200'000U);
}

TEST_F(SyncPushTest, EntriesStampedAfterTheDrainBeganWaitForTheNextDrain) {
  for (int i = 0; i < 450; ++i) addTransaction(i, 100);
  int batches = 0;
  service->setBeforeBatch([&] {
    if (++batches == 2) restamp(0, 300);  // written in the first batch, queued again
  });
  const PushOutcome first = awaited(service->pushIsolatingRefused());
  EXPECT_EQ(batches, 3);  // 200, 200 and the rest; the re-stamped entry is not read again
  EXPECT_EQ(queued(txUid(0)), (std::pair<qint64, bool>{300, false}));
  EXPECT_GE(first.pushed, 450);
  service->setBeforeBatch({});
  (void)awaited(service->pushIsolatingRefused());
  EXPECT_EQ(queueLength(), 0);
  EXPECT_EQ(cloudRecords().at(txUid(0)), 300'000U);
}

TEST_F(SyncPushTest, AFailedOrDroppedRequestAtAnyPointLeavesTheNextDrainToFinish) {
  for (int i = 0; i < 420; ++i) addTransaction(i, 100);
  (void)awaited(service->pushIsolatingRefused());
  const int commitsPerDrain = store.requests(FakeDocumentStore::kCommit);
  ASSERT_EQ(commitsPerDrain, 3);
  qint64 stamp = 100;
  for (const Fault::Kind kind : {Fault::Kind::serverError, Fault::Kind::drop}) {
    for (int k = 1; k <= commitsPerDrain; ++k) {
      stamp += 10;
      for (int i = 0; i < 420; ++i) restamp(i, stamp + (i % 3));
      store.failRequest(k, Fault{kind, std::chrono::milliseconds(0), 503}, FakeDocumentStore::kCommit);
      EXPECT_NE(pushFailure(), "") << k;
      const qint64 left = queueLength();
      EXPECT_EQ(left, 420 - 200 * (k - 1)) << k;  // earlier batches removed
      (void)awaited(service->pushIsolatingRefused());
      EXPECT_EQ(queueLength(), 0) << k;
      const std::map<QString, std::uint64_t> cloud = cloudRecords();
      for (int i = 0; i < 420; ++i) {
        ASSERT_EQ(cloud.at(txUid(i)), static_cast<std::uint64_t>((stamp + (i % 3)) * 1000)) << k << " " << i;
      }
    }
  }
}

TEST_F(SyncPushTest, IsolationHoldsAsideExactlyTheRefusedRecordWithinItsBudget) {
  struct Case {
    int refusedAt;
    int extraWrites;
  };
  for (const Case c : {Case{0, 4}, Case{4, 6}}) {
    exec("DELETE FROM pending_changes");
    exec("DELETE FROM transactions");
    for (int i = 0; i < 5; ++i) addTransaction(10 * c.refusedAt + i, 100 + c.refusedAt);
    onlyTransactionsQueued();
    const QString refusedUid = txUid(10 * c.refusedAt + c.refusedAt);
    store.refuseRecordUid(refusedUid.toStdString());
    const int before = store.requests(FakeDocumentStore::kCommit);
    const PushOutcome outcome = awaited(service->pushIsolatingRefused());
    EXPECT_EQ(store.requests(FakeDocumentStore::kCommit) - before, 1 + c.extraWrites) << c.refusedAt;
    EXPECT_EQ(outcome.refused, std::set<QString>{refusedUid});
    EXPECT_EQ(outcome.pushed, 4);
    EXPECT_EQ(queueLength(), 1);
    EXPECT_TRUE(queued(refusedUid));
  }
}

TEST_F(SyncPushTest, APlainPushEndsOnARefusalAndSpentBudgetHoldsBatchesAsideWhole) {
  onlyTransactionsQueued();
  for (int i = 0; i < 100; ++i) addTransaction(i, 100);
  store.refuseRecordUid(txUid(0).toStdString());
  EXPECT_THROW((void)awaited(service->push()), SyncWriteRefused);
  EXPECT_GE(queueLength(), 100);
  // Every record refused: the budget runs out long before 100 singles.
  for (int i = 1; i < 100; ++i) store.refuseRecordUid(txUid(i).toStdString());
  const int before = store.requests(FakeDocumentStore::kCommit);
  const PushOutcome outcome = awaited(service->pushIsolatingRefused());
  EXPECT_EQ(store.requests(FakeDocumentStore::kCommit) - before, 1 + SyncService::kIsolationBudget);
  EXPECT_EQ(outcome.refused.size(), 100U);
  EXPECT_EQ(outcome.pushed, 0);
}

TEST_F(SyncPushTest, JunkRecordsStillQueuedAreReStampedAndCountedAsRepairs) {
  addTransaction(1, 100);
  addTransaction(2, 100);
  exec("UPDATE transactions SET deleted_at = 100 WHERE uid = ?", {txUid(2)});
  exec("INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES (?, 'Transaction', 100), "
       "(?, 'Transaction', 100)",
       {txUid(1), txUid(2)});
  EXPECT_EQ(awaited(service->restampJunkRecords({})), 0);
  EXPECT_EQ(awaited(service->restampJunkRecords({txUid(1), txUid(2), QStringLiteral("notQueued")})), 2);
  const qint64 now = clock.now().toSecsSinceEpoch();
  EXPECT_GE(integer("SELECT updated_at FROM transactions WHERE uid = ?", {txUid(1)}), now);
  EXPECT_EQ(integer("SELECT deleted_at FROM transactions WHERE uid = ?", {txUid(1)}), std::nullopt);
  EXPECT_EQ(integer("SELECT deleted_at FROM transactions WHERE uid = ?", {txUid(2)}),
            integer("SELECT updated_at FROM transactions WHERE uid = ?", {txUid(2)}));
  EXPECT_EQ(setting(QStringLiteral("sync.integrityRepairs")), QStringLiteral("2"));
  // The next push sends the new stamps.
  (void)awaited(service->pushIsolatingRefused());
  EXPECT_GE(cloudRecords().at(txUid(1)), static_cast<std::uint64_t>(now) * 1000);
}

}  // namespace
}  // namespace pv
