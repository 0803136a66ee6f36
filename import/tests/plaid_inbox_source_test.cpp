#include "import/feeds/aggregator/plaid_inbox_source.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/testing/fake_document_store.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/tests/qt_printing.h"
#include "import/tests/plaid_fixtures.h"

namespace pv {
namespace {

using testing::FakeDocumentStore;
using testsupport::EnvelopeSealer;
using testsupport::Sealing;
using testsupport::spinUntil;

template <class T>
std::string failureText(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  const std::exception_ptr failure = failureOf(future);
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

class PlaidInbox : public ::testing::Test, protected EnvelopeSealer {
 protected:
  PlaidInbox() { testsupport::ensureApplication(); }

  void put(const std::string& path, const FirestoreFields& fields) { store.putDocument(path, dumpJson(encodeFields(fields))); }

  [[nodiscard]] Sealing accountsSealing(const char* content, const QString& item = QStringLiteral("item-1")) const {
    Sealing s;
    s.kind = PlaidEnvelopeKind::accounts;
    s.itemId = s.keyField4 = s.aadField4 = item;
    s.content = content;
    return s;
  }

  [[nodiscard]] FirestoreFields batch(const char* batchId, qint64 createdMillis, const char* content) const {
    Sealing s;
    s.keyField4 = s.aadField4 = QString::fromLatin1(batchId);
    s.content = content;
    FirestoreFields fields = seal(s);
    fields.set(QStringLiteral("createdAt"), FirestoreTimestamp::fromMillis(createdMillis));
    return fields;
  }

  template <class T>
  T awaited(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
  }

  FakeDocumentStore store{"loftdesk"};
  FirestorePlaidInboxSource inbox{
      RestOps(FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk"), true},
                                  [token = QString::fromStdString(store.tokenFor("u1"))] {
                                    return QtFuture::makeReadyFuture(std::optional<QString>(token));
                                  }))};
};

TEST_F(PlaidInbox, ItemsAreListedWithTheirAccountsOrWithNoneWhenTheListDoesNotOpen) {
  FirestoreFields good{{"institutionName", "First Bank"}, {"institutionId", "ins_1"}, {"status", "active"},
                       {"accountsSealed", seal(accountsSealing(R"({"accounts":[
                           {"accountId":"a1","name":"Checking","mask":"1234","extra":1},
                           {"accountId":"a2"}, {"accountId":""}, {"name":"no id"}, 7]})"))}};
  put("plaid_sync/u1/items/item-1", good);
  Sealing older = accountsSealing(R"({"accounts":[{"accountId":"a9"}]})", QStringLiteral("item-2"));
  older.version = 2;
  put("plaid_sync/u1/items/item-2", FirestoreFields{{"status", ""}, {"accountsSealed", seal(older)},
                                                   {"keyMismatchAt", FirestoreTimestamp::fromMillis(5)}});
  put("plaid_sync/u1/items/item-3", FirestoreFields{{"institutionName", 5}, {"accountsSealed", "not a map"}});
  put("plaid_sync/u1/items/item-4",
      FirestoreFields{{"status", "ITEM_LOGIN_REQUIRED"},
                      {"accountsSealed", seal(accountsSealing("[1,2]", QStringLiteral("item-4")))}});
  put("plaid_sync/u2/items/other", good);

  const QList<PlaidInboxItem> items = awaited(inbox.listItems(QStringLiteral("u1"), context()));
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].itemId, QStringLiteral("item-1"));
  EXPECT_EQ(items[0].institutionName, QStringLiteral("First Bank"));
  EXPECT_EQ(items[0].institutionId, QStringLiteral("ins_1"));
  EXPECT_EQ(items[0].status, QStringLiteral("active"));
  EXPECT_EQ(items[0].accounts, (QList<PlaidInboxAccount>{{QStringLiteral("a1"), QStringLiteral("Checking"), QStringLiteral("1234")},
                                                         {QStringLiteral("a2"), QString(), QString()}}));
  EXPECT_FALSE(items[0].keyMismatch);
  EXPECT_EQ(items[1].status, QStringLiteral("ERROR")) << "an empty status";
  EXPECT_TRUE(items[1].accounts.isEmpty()) << "sealed to an older key";
  EXPECT_TRUE(items[1].keyMismatch);
  EXPECT_EQ(items[2].status, QStringLiteral("ERROR")) << "no status";
  EXPECT_TRUE(items[2].institutionName.isEmpty());
  EXPECT_TRUE(items[2].accounts.isEmpty());
  EXPECT_EQ(items[3].status, QStringLiteral("ITEM_LOGIN_REQUIRED"));
  EXPECT_TRUE(items[3].accounts.isEmpty()) << "content that is no object";

  const QList<PlaidInboxItem> keyless =
      awaited(inbox.listItems(QStringLiteral("u1"), PlaidInboxOpenContext{QStringLiteral("u1"), sodium, nullptr}));
  ASSERT_EQ(keyless.size(), 4);
  EXPECT_TRUE(keyless[0].accounts.isEmpty()) << "no key held";
}

TEST_F(PlaidInbox, BatchesComeOldestFirstOpenedLegacyOrUnopenable) {
  const std::string batches = "plaid_sync/u1/items/item-1/batches/";
  put(batches + "a-newest", batch("a-newest", 3000, R"({"txns":[
        {"transaction_id":"t1","amount":5,"name":"Shop","date":"2024-03-01"},
        {"amount":1}, 42],
      "removed":["", 7, "r1"], "modifiedIds":["t1", null, "t1"]})"));
  put(batches + "z-oldest", batch("z-oldest", 1000, R"({"unrelated":true})"));
  FirestoreFields legacy{{"createdAt", FirestoreTimestamp::fromMillis(2000)}, {"txns", FirestoreList{}}};
  put(batches + "m-legacy", legacy);
  Sealing otherVersion;
  otherVersion.keyField4 = otherVersion.aadField4 = QStringLiteral("m-other");
  otherVersion.version = 2;
  FirestoreFields other = seal(otherVersion);
  other.set(QStringLiteral("createdAt"), FirestoreTimestamp::fromMillis(2500));
  put(batches + "m-other", other);

  const QList<PlaidInboxBatch> listed = awaited(inbox.listBatches(QStringLiteral("u1"), QStringLiteral("item-1"), context()));
  ASSERT_EQ(listed.size(), 4);
  EXPECT_EQ(listed[0].batchId, QStringLiteral("z-oldest"));
  EXPECT_EQ(listed[0].state, PlaidBatchState::opened);
  EXPECT_TRUE(listed[0].txns.isEmpty() && listed[0].removed.isEmpty() && listed[0].modifiedIds.empty());
  EXPECT_EQ(listed[0].createdAt, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
  EXPECT_EQ(listed[1].batchId, QStringLiteral("m-legacy"));
  EXPECT_EQ(listed[1].state, PlaidBatchState::legacy);
  EXPECT_EQ(listed[2].batchId, QStringLiteral("m-other"));
  EXPECT_EQ(listed[2].state, PlaidBatchState::unopenable);
  EXPECT_TRUE(listed[2].txns.isEmpty());
  const PlaidInboxBatch& opened = listed[3];
  EXPECT_EQ(opened.batchId, QStringLiteral("a-newest"));
  ASSERT_EQ(opened.txns.size(), 1);
  EXPECT_EQ(opened.txns[0].transactionId, QStringLiteral("t1"));
  EXPECT_EQ(opened.txns[0].info.amount.toString(), QStringLiteral("-5"));
  EXPECT_EQ(opened.unusable, 2);
  EXPECT_EQ(opened.removed, QStringList{QStringLiteral("r1")});
  EXPECT_EQ(opened.modifiedIds, std::set<QString>{QStringLiteral("t1")});

  put(batches + "b-bad", batch("b-bad", 4000, R"({"txns":[{"transaction_id":"t","name":1}]})"));
  EXPECT_EQ(failureText(inbox.listBatches(QStringLiteral("u1"), QStringLiteral("item-1"), context())),
            "a transaction's \"name\" is not text");
}

TEST_F(PlaidInbox, DeletingABatchAndStoreFailures) {
  const std::string path = "plaid_sync/u1/items/item-1/batches/b1";
  put(path, batch("b1", 1000, "{}"));
  EXPECT_EQ(failureText(inbox.deleteBatch(QStringLiteral("u1"), QStringLiteral("item-1"), QStringLiteral("b1"))), "");
  EXPECT_EQ(store.fieldsOf(path), std::nullopt);

  using Fault = FakeDocumentStore::Fault;
  store.failNext(Fault{Fault::Kind::serverError}, 3);
  const std::string items = failureText(inbox.listItems(QStringLiteral("u1"), context()));
  EXPECT_EQ(items.rfind("PlaidInboxException: listing items: ", 0), 0U) << items;
  const std::string batches = failureText(inbox.listBatches(QStringLiteral("u1"), QStringLiteral("item-1"), context()));
  EXPECT_EQ(batches.rfind("PlaidInboxException: listing batches: ", 0), 0U) << batches;
  const std::string deleting = failureText(inbox.deleteBatch(QStringLiteral("u1"), QStringLiteral("item-1"), QStringLiteral("b1")));
  EXPECT_EQ(deleting.rfind("PlaidInboxException: deleting a batch: ", 0), 0U) << deleting;

  const int before = store.requests();
  EXPECT_EQ(failureText(inbox.deleteBatch(QStringLiteral("u1"), QStringLiteral("item-1"), QStringLiteral("../b1"))),
            "batchId: must be one non-empty path segment");
  EXPECT_EQ(failureText(inbox.listItems(QStringLiteral("u1/x"), context())), "userId: must be one non-empty path segment");
  EXPECT_EQ(store.requests(), before) << "nothing sent";
}

}  // namespace
}  // namespace pv
