#include "import/feeds/aggregator/plaid_inbox_drain.h"

#include <gmock/gmock.h>

#include <QPromise>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "cloud/testing/fake_document_store.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/tests/qt_printing.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/tests/plaid_fake_inbox.h"
#include "import/tests/plaid_fixtures.h"
#include "import/tests/plaid_ledger.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using testsupport::awaitedValue;
using testsupport::failureTextOf;
using testsupport::FakeInbox;
using testsupport::Leases;
using testsupport::plaidTxn;
using testsupport::batchInState;
using testsupport::openedBatch;

const QString kUser = u"u1"_s;

// The document of PlaidLedger with the feed account "acc-1" of item-1
// linked to Checking.
struct Scene : testsupport::PlaidLedger {
  Scene() { link(u"acc-1"_s, u"a1"_s); }

  void link(const QString& feedAccount, const QString& ledgerUid) const {
    setBankFeedLink(*db, ledgerUid, {}, feedAccount, u"item-1"_s, u"doc-own"_s).waitForFinished();
  }
  void add(PlaidInboxBatch batch) { inbox->batchesByItem[u"item-1"_s].append(std::move(batch)); }
  PlaidDrainReport drain() {
    const PlaidDrainReport report = awaitedValue(drainer.drain(kUser));
    EXPECT_EQ(leases.released, leases.opened) << "every lease released";
    return report;
  }

  std::shared_ptr<FakeInbox> inbox = std::make_shared<FakeInbox>();
  Leases leases;
  PlaidInboxDrain drainer{db, inbox, leases.resolver()};
};

TEST(PlaidDrain, ScenariosEndInTheirSentenceAndLeaveWhatIsNotDone) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> setup;
    QString sentence;
    QStringList waiting;
    std::optional<QString> failure = std::nullopt;
  };
  const auto fiveTransactions = [](Scene& s) {
    s.add(openedBatch(u"b1"_s, 1000,
                 {plaidTxn(u"x1"_s, "1", u"A"_s, u"acc-2"_s), plaidTxn(u"m1"_s, "-2"), plaidTxn(u"x2"_s, "1", u"A"_s, u"acc-2"_s),
                  plaidTxn(u"m2"_s, "-3"), plaidTxn(u"x3"_s, "1", u"A"_s, u"acc-2"_s)}));
  };
  const Case cases[] = {
      {"an empty inbox", [](Scene&) {}, u"Nothing new."_s, {}},
      {"two matched, three waiting", fiveTransactions,
       u"2 new. 3 transactions are waiting for you to match their bank account."_s, {u"b1"_s}},
      {"a legacy batch", [](Scene& s) { s.add(batchInState(u"old"_s, PlaidBatchState::legacy)); }, u"Nothing new."_s, {}},
      {"a withdrawal unknown behind an unopenable batch",
       [](Scene& s) {
         s.add(batchInState(u"b0"_s, PlaidBatchState::unopenable));
         s.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"t1"_s, "-1")}, {u"r-unknown"_s}));
       },
       u"1 new. 1 bank update can’t be opened on this device yet."_s, {u"b0"_s, u"b1"_s}},
      {"a key of another version",
       [](Scene& s) {
         s.add(batchInState(u"b0"_s, PlaidBatchState::unopenable));
         s.add(batchInState(u"b1"_s, PlaidBatchState::unopenable));
       },
       u"Nothing new. 2 bank updates can’t be opened on this device yet."_s, {u"b0"_s, u"b1"_s}},
      {"a withdrawal of a cleared row",
       [](Scene& s) {
         s.store(1, 1, u"c1"_s, 1);
         s.add(openedBatch(u"b1"_s, 1000, {}, {u"c1"_s}));
       },
       u"Nothing new. 1 cleared or reconciled transaction left as it is."_s, {}},
      {"new, changed, restated and removed",
       [](Scene& s) {
         s.store(1, 1, u"m1"_s, 3);
         s.store(2, 1, u"p1"_s, 0);
         s.store(3, 1, u"gone"_s, 0);
         s.store(4, 1, u"c1"_s, 2);
         s.store(5, 1, u"c2"_s, 1);
         s.add(openedBatch(u"b1"_s, 1000,
                      {plaidTxn(u"n1"_s, "-1"), plaidTxn(u"m1"_s, "-9"), plaidTxn(u"t1"_s, "-3", u"X"_s, u"acc-1"_s, u"p1"_s)},
                      {u"gone"_s, u"c1"_s, u"c2"_s}, {u"m1"_s}));
       },
       u"1 new, 2 updated, 1 removed. 2 cleared or reconciled transactions left as they are."_s, {}},
      {"the lease does not open", [](Scene& s) { s.leases.fail = true; s.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"t1"_s, "-1")})); },
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s, {u"b1"_s}, u"no key"_s},
      {"listing items fails", [](Scene& s) { s.inbox->failItems = true; },
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s, {}, u"listing items: down"_s},
      {"listing batches fails", [](Scene& s) { s.inbox->failBatches = true; },
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s, {}, u"listing batches: down"_s},
      {"deleting a batch fails",
       [](Scene& s) {
         s.inbox->failDelete = true;
         s.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"t1"_s, "-1")}));
       },
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s, {u"b1"_s}, u"deleting a batch: down"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.setup(scene);
    const PlaidDrainReport report = scene.drain();
    EXPECT_EQ(plaidDrainSummary(report), c.sentence);
    EXPECT_EQ(report.failure, c.failure);
    EXPECT_EQ(scene.inbox->waiting(), c.waiting);
  }
}

TEST(PlaidDrain, AMatchMadeLaterBringsTheWaitingTransactionsAndTheBatchGoes) {
  Scene scene;
  scene.add(openedBatch(u"b1"_s, 1000,
                   {plaidTxn(u"x1"_s, "1", u"A"_s, u"acc-2"_s), plaidTxn(u"m1"_s, "-2"), plaidTxn(u"x2"_s, "1", u"A"_s, u"acc-2"_s),
                    plaidTxn(u"m2"_s, "-3"), plaidTxn(u"x3"_s, "1", u"A"_s, u"acc-2"_s)}));
  PlaidDrainReport first = scene.drain();
  EXPECT_EQ(first.applyReport, (PlaidApplyReport{.added = 2}));
  EXPECT_EQ(first.waitingForMatch, 3);

  scene.link(u"acc-2"_s, u"a2"_s);
  const PlaidDrainReport second = scene.drain();
  EXPECT_EQ(second.applyReport, (PlaidApplyReport{.added = 3, .skipped = 2}));
  EXPECT_EQ(second.waitingForMatch, 0);
  EXPECT_EQ(plaidDrainSummary(second), u"3 new."_s);
  EXPECT_EQ(scene.inbox->waiting(), QStringList());
  EXPECT_EQ(scene.count(u"SELECT COUNT(*) FROM transactions WHERE account_id = 2"_s), 3);
  EXPECT_EQ(scene.count(u"SELECT COUNT(*) FROM transactions"_s), 5);

  // A link whose ledger account was deleted matches nothing.
  scene.exec(u"UPDATE accounts SET deleted_at = 5 WHERE id = 2"_s);
  scene.add(openedBatch(u"b2"_s, 2000, {plaidTxn(u"x4"_s, "1", u"A"_s, u"acc-2"_s)}));
  EXPECT_EQ(scene.drain().waitingForMatch, 1);
  EXPECT_EQ(scene.inbox->waiting(), QStringList{u"b2"_s});
}

TEST(PlaidDrain, AFailureInTheMiddleOfABatchKeepsTheBatchAndWhatWasWritten) {
  Scene scene;
  scene.link(u"acc-2"_s, u"a2"_s);
  // An id that cannot make a uid fails the second account's part.
  scene.add(openedBatch(u"b1"_s, 1000,
                   {plaidTxn(u"t1"_s, "-1"), plaidTxn(u"bad"_s + QChar(0), "-2", u"A"_s, u"acc-2"_s),
                    plaidTxn(u"x1"_s, "-2", u"A"_s, u"acc-3"_s)}));
  scene.add(openedBatch(u"b2"_s, 2000, {plaidTxn(u"t2"_s, "-4")}));
  const PlaidDrainReport report = scene.drain();
  ASSERT_TRUE(report.failure);
  EXPECT_TRUE(report.failure->startsWith(u"applying a batch: "_s)) << report.failure->toStdString();
  EXPECT_EQ(report.applyReport.added, 1);
  EXPECT_EQ(report.waitingForMatch, 1);
  EXPECT_EQ(scene.inbox->waiting(), (QStringList{u"b1"_s, u"b2"_s}));
  EXPECT_THAT(scene.ledger(), ElementsAre(u"1|3|'1'|'Shop'|''|'t1'|0"_s));

  // Mended, it applies the rest and finds the first part again.
  scene.inbox->batchesByItem[u"item-1"_s][0].txns[1] = plaidTxn(u"good"_s, "-2", u"A"_s, u"acc-2"_s);
  const PlaidDrainReport again = scene.drain();
  EXPECT_EQ(again.failure, std::nullopt);
  EXPECT_EQ(again.applyReport, (PlaidApplyReport{.added = 2, .skipped = 1}));
  EXPECT_EQ(scene.inbox->waiting(), QStringList{u"b1"_s}) << "acc-3 still waits";
}

TEST(PlaidDrain, AWithdrawnTransactionLeavesAndComesBackWhenItArrivesPosted) {
  Scene scene;
  scene.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"p1"_s, "-5", u"Cafe"_s)}));
  EXPECT_EQ(plaidDrainSummary(scene.drain()), u"1 new."_s);
  scene.add(openedBatch(u"b2"_s, 2000, {}, {u"p1"_s}));
  EXPECT_EQ(plaidDrainSummary(scene.drain()), u"1 removed."_s);
  EXPECT_THAT(scene.ledger(), ElementsAre(u"1|3|'5'|'Cafe'|''|'removed:p1'|1"_s));

  scene.add(openedBatch(u"b3"_s, 3000, {plaidTxn(u"t1"_s, "-6", u"Cafe"_s, u"acc-1"_s, u"p1"_s)}));
  const PlaidDrainReport back = scene.drain();
  EXPECT_EQ(back.applyReport, (PlaidApplyReport{.revived = 1}));
  EXPECT_THAT(scene.ledger(), ElementsAre(u"1|3|'6'|'Cafe'|''|'t1'|0"_s));
  EXPECT_EQ(scene.inbox->waiting(), QStringList());
}

TEST(PlaidDrain, ASecondCallWhileOneRunsGetsItsReportAndInsertsNothingTwice) {
  Scene scene;
  scene.leases.gate = std::make_shared<QPromise<void>>();
  scene.leases.gate->start();
  scene.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"t1"_s, "-1"), plaidTxn(u"x1"_s, "-1", u"A"_s, u"acc-2"_s)}));
  QFuture<PlaidDrainReport> first = scene.drainer.drain(kUser);
  // Another drain object over the same document, as after the inbox source changed.
  PlaidInboxDrain other{scene.db, scene.inbox, scene.leases.resolver()};
  QFuture<PlaidDrainReport> second = other.drain(kUser);
  EXPECT_EQ(scene.leases.opened, 1);
  scene.leases.gate->finish();
  EXPECT_EQ(awaitedValue(first).applyReport.added, 1);
  EXPECT_EQ(awaitedValue(second).applyReport.added, 1);
  EXPECT_EQ(scene.count(u"SELECT COUNT(*) FROM transactions"_s), 1);

  scene.leases.gate.reset();
  EXPECT_EQ(scene.drain().applyReport, (PlaidApplyReport{.skipped = 1})) << "a new drain once it ended";
  EXPECT_EQ(scene.leases.opened, 2);
}

TEST(PlaidDrain, ADocumentWithoutUidFailsBeforeAnyWrite) {
  Scene scene;
  scene.exec(u"DELETE FROM settings WHERE key IN ('sync.documentUid', 'document.uid')"_s);
  scene.add(openedBatch(u"b1"_s, 1000, {plaidTxn(u"t1"_s, "-1")}));
  EXPECT_EQ(failureTextOf(scene.drainer.drain(kUser)), kPlaidNoUidSalt);
  EXPECT_EQ(scene.leases.released, scene.leases.opened);
  EXPECT_EQ(scene.count(u"SELECT COUNT(*) FROM transactions"_s), 0);
  EXPECT_EQ(scene.inbox->waiting(), QStringList{u"b1"_s});

  // At open such a failure gives no report; so do feeds not offered.
  const auto drainer = [&scene] { return std::make_shared<PlaidInboxDrain>(scene.db, scene.inbox, scene.leases.resolver()); };
  EXPECT_EQ(awaitedValue(drainPlaidInboxOnOpen(true, drainer, kUser)), std::nullopt);
  EXPECT_EQ(awaitedValue(drainPlaidInboxOnOpen(false, drainer, kUser)), std::nullopt);
  EXPECT_EQ(scene.leases.released, scene.leases.opened);
}

TEST(PlaidDrain, TheSummaryCountsInTheSingularAndThePlural) {
  struct Case {
    PlaidDrainReport report;
    QString sentence;
  };
  const Case cases[] = {
      {{}, u"Nothing new."_s},
      {{.applyReport = {.added = 1, .restated = 1}}, u"1 new, 1 updated."_s},
      {{.applyReport = {.modified = 2, .removed = 3}}, u"2 updated, 3 removed."_s},
      {{.applyReport = {.skipped = 4, .matched = 2, .keptEdited = 1, .revived = 1}}, u"Nothing new."_s},
      {{.waitingForMatch = 1, .unopenable = 1},
       u"Nothing new. 1 transaction is waiting for you to match their bank account. 1 bank update can’t be opened on "
       "this device yet."_s},
      {{.applyReport = {.added = 2, .keptConfirmed = 3}, .waitingForMatch = 2, .unopenable = 2},
       u"2 new. 2 transactions are waiting for you to match their bank account. 2 bank updates can’t be opened on "
       "this device yet. 3 cleared or reconciled transactions left as they are."_s},
      {{.applyReport = {.added = 5}, .waitingForMatch = 1, .failure = u"no key"_s},
       u"Couldn't finish syncing your bank feed. Try again in a moment."_s},
  };
  for (const Case& c : cases) EXPECT_EQ(plaidDrainSummary(c.report), c.sentence);
}

// Batches sealed into the loopback store, listed and opened by the real
// inbox source, applied and then deleted there.
class PlaidDrainThroughTheStore : public ::testing::Test, protected testsupport::EnvelopeSealer {
 protected:
  void put(const std::string& path, const FirestoreFields& fields) { store.putDocument(path, dumpJson(encodeFields(fields))); }
  void putBatch(const char* id, qint64 createdMillis, const char* content) {
    testsupport::Sealing s;
    s.keyField4 = s.aadField4 = QString::fromLatin1(id);
    s.content = content;
    FirestoreFields fields = seal(s);
    fields.set(u"createdAt"_s, FirestoreTimestamp::fromMillis(createdMillis));
    put(std::string("plaid_sync/u1/items/item-1/batches/") + id, fields);
  }
  PlaidOpenLeaseResolver leases() {
    return [this](const QString& uid) {
      ++opened;
      PlaidInboxOpenContext held = context(3, uid);
      return QtFuture::makeReadyFuture(PlaidOpenLease{held, [this, key = held.openKey] {
                                                        key->pair.secretKey = SecretBytes();
                                                        ++released;
                                                      }});
    };
  }

  testing::FakeDocumentStore store{"loftdesk"};
  std::shared_ptr<const PlaidInboxSource> inbox = std::make_shared<FirestorePlaidInboxSource>(
      RestOps(FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), u"loftdesk"_s, true},
                                  [token = QString::fromStdString(store.tokenFor("u1"))] {
                                    return QtFuture::makeReadyFuture(std::optional<QString>(token));
                                  })));
  Scene scene;
  int opened = 0;
  int released = 0;
  PlaidInboxDrain drainer{scene.db, inbox, leases()};
};

TEST_F(PlaidDrainThroughTheStore, SealedBatchesAreAppliedAndDeleted) {
  testsupport::Sealing accounts;
  accounts.kind = PlaidEnvelopeKind::accounts;
  accounts.keyField4 = accounts.aadField4 = u"item-1"_s;
  accounts.content = R"({"accounts":[{"accountId":"acc-1","name":"Checking","mask":"1234"}]})";
  put("plaid_sync/u1/items/item-1", FirestoreFields{{"institutionName", "First Bank"}, {"status", "active"},
                                                   {"accountsSealed", seal(accounts)}});
  putBatch("b-late", 2000, R"({"txns":[{"transaction_id":"t2","amount":"3.25","merchant_name":"Cafe",
      "name":"CAFE 42","account_id":"acc-1","date":"2026-03-11"}],"removed":["t1"],"modifiedIds":[]})");
  putBatch("a-early", 1000, R"({"txns":[{"transaction_id":"t1","amount":12.5,"name":"Shop","account_id":"acc-1",
      "date":"2026-03-10"}]})");
  const PlaidDrainReport report = awaitedValue(drainer.drain(kUser));
  EXPECT_EQ(report.failure, std::nullopt);
  EXPECT_EQ(plaidDrainSummary(report), u"2 new, 1 removed."_s);
  EXPECT_THAT(scene.ledger(), ElementsAre(u"1|3|'12.5'|'Shop'|''|'removed:t1'|1"_s, u"1|3|'3.25'|'Cafe'|'CAFE 42'|'t2'|0"_s));
  EXPECT_EQ(store.fieldsOf("plaid_sync/u1/items/item-1/batches/a-early"), std::nullopt);
  EXPECT_EQ(store.fieldsOf("plaid_sync/u1/items/item-1/batches/b-late"), std::nullopt);
  EXPECT_TRUE(store.fieldsOf("plaid_sync/u1/items/item-1").has_value()) << "items are never changed";
  EXPECT_EQ(released, opened);

  // A member of the wrong type fails the listing and the drain; the batch stays.
  putBatch("c-bad", 3000, R"({"txns":[{"transaction_id":"t3","name":7}]})");
  EXPECT_EQ(failureTextOf(drainer.drain(kUser)), "a transaction's \"name\" is not text");
  EXPECT_TRUE(store.fieldsOf("plaid_sync/u1/items/item-1/batches/c-bad").has_value());
  EXPECT_EQ(released, opened);
}

}  // namespace
}  // namespace pv
