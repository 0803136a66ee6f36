// The document's split store: what a load makes of the rows (undecodable ones
// skipped, the rest kept), the one write path, and a failed write that puts
// memory back and tells nobody.
#include <gtest/gtest.h>

#include <QFuture>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "split/records/database_split_store.h"
#include "split/records/split_json.h"
#include "split/state/split_store_state.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::dec;
using testsupport::spinUntil;

struct Row {
  QString kind;
  QString payload;
  bool deleted;
  friend bool operator==(const Row&, const Row&) = default;
};

class SplitStoreTest : public ::testing::Test {
 protected:
  SplitStoreTest() { testsupport::ensureApplication(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void insertRow(const QString& uid, const QString& kind, const QString& payload, const char* deletedAt = "NULL") {
    exec(QStringLiteral("INSERT INTO split_records (uid, kind, payload_json, updated_at, deleted_at) "
                        "VALUES ('%1', '%2', '%3', 1, %4)")
             .arg(uid, kind, QString(payload).replace(u'\'', QStringLiteral("''")), QString::fromLatin1(deletedAt)));
  }
  std::optional<Row> row(const QString& uid) {
    return db->run<std::optional<Row>>([uid](Connection& c) -> std::optional<Row> {
               Statement select = c.prepare(QStringLiteral(
                   "SELECT kind, payload_json, deleted_at IS NOT NULL FROM split_records WHERE uid = ?"));
               select.bind(1, uid);
               if (!select.step()) return std::nullopt;
               return Row{select.row().text(0), select.row().text(1), select.row().integer(2) != 0};
             }).result();
  }
  std::shared_ptr<DatabaseSplitStore> load() {
    QFuture<std::shared_ptr<DatabaseSplitStore>> loaded = DatabaseSplitStore::load(db);
    EXPECT_TRUE(spinUntil([&] { return loaded.isFinished(); }));
    std::shared_ptr<DatabaseSplitStore> store = loaded.result();
    store->addListener([this] { ++told; });
    return store;
  }
  template <class T>
  std::exception_ptr settle(QFuture<T> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return failureOf(future);
  }
  // Every later write of split_records fails, as a full or read-only disk.
  void refuseWrites() {
    exec(QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON split_records BEGIN SELECT RAISE(FAIL, 'refused'); END"));
    exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON split_records BEGIN SELECT RAISE(FAIL, 'refused'); END"));
  }

  static SplitExpense expense(const char* uid, const char* total, std::optional<qint64> occurredAt = std::nullopt) {
    SplitExpense made = testing::ExpenseBuilder(total, {"me"});
    made.uid = QString::fromLatin1(uid);
    made.occurredAt = occurredAt ? std::optional(SplitMoment(*occurredAt)) : std::nullopt;
    return made;
  }
  static QStringList uids(const std::vector<SplitExpense>& expenses) {
    QStringList list;
    for (const SplitExpense& e : expenses) list.append(e.uid);
    return list;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("splits.pvdb");
  int told = 0;
};

TEST_F(SplitStoreTest, ALoadSkipsTheRowsThatDoNotDecodeAndKeepsTheRest) {
  insertRow("p1", "person", R"({"uid":"p1"})");
  insertRow("p2", "person", R"({"uid":"p2","name":"Gone"})", "5");
  insertRow("p3", "person", R"({"uid":"p3","name":"bea","linkedMemberId":"m3"})");
  insertRow("p4", "person", R"({"uid":"p4","name":"Al"})");
  insertRow("e1", "expense", R"({"uid":"other","currency":"USD","total":"12.50","method":"nope"})");
  insertRow("e2", "expense", R"({"uid":"e2","currency":"USD"})");  // no total
  insertRow("e3", "expense", "not json {");
  insertRow("e4", "expense", R"({"uid":"e4","currency":"USD","total":"1e99999"})");
  insertRow("s1", "settlement", R"({"uid":"s1","fromMemberId":"me","toMemberId":"p1","currency":"USD","amount":"4"})");
  insertRow("group_meta:e1", "group_meta", R"({"groupId":"g1","expenseUid":"e1"})");
  insertRow("group_meta:e9", "group_meta", R"({"groupId":"","expenseUid":"e9"})");
  insertRow("x1", "vehicle", "[]");

  const std::shared_ptr<DatabaseSplitStore> store = load();
  EXPECT_EQ(store->skippedRows(), 3);
  std::vector<QString> names;
  for (const SplitPerson& person : store->people()) names.push_back(person.name);
  EXPECT_EQ(names, (std::vector<QString>{"?", "Al", "bea"}));
  EXPECT_EQ(store->nameOf("p3"), "bea");
  EXPECT_EQ(store->nameOf("p2"), "p2") << "a deleted person is no longer named";
  EXPECT_EQ(store->nameOf("me"), "You");
  ASSERT_EQ(store->expenses().size(), 1U);
  EXPECT_EQ(store->expenses()[0].uid, "other");
  EXPECT_EQ(store->expenses()[0].total, dec("12.5"));
  EXPECT_EQ(store->expenses()[0].method, SplitMethod::equal);
  ASSERT_EQ(store->settlements().size(), 1U);
  EXPECT_EQ(store->settlements()[0].amount, dec("4"));
  QFuture<QString> group = store->shareGroupId("e1");
  EXPECT_TRUE(group.isFinished());
  EXPECT_EQ(group.result(), "g1");
}

TEST_F(SplitStoreTest, ListsKeepTheirOrders) {
  const std::shared_ptr<DatabaseSplitStore> store = load();
  for (const SplitExpense& e : {expense("old", "1", 100), expense("undated", "2"), expense("new", "3", 300),
                                expense("before-epoch", "4", -5)}) {
    ASSERT_EQ(settle(store->saveExpense(e)), nullptr);
  }
  EXPECT_EQ(uids(store->expenses()), (QStringList{"new", "old", "before-epoch", "undated"}));
  for (const char* name : {"bob", "Alice", "carl"}) ASSERT_EQ(settle(store->addPerson(name)), nullptr);
  std::vector<QString> names;
  for (const SplitPerson& person : store->people()) names.push_back(person.name);
  EXPECT_EQ(names, (std::vector<QString>{"Alice", "bob", "carl"}));
}

TEST_F(SplitStoreTest, WritesGoThroughOneRowPerRecord) {
  const std::shared_ptr<DatabaseSplitStore> store = load();
  QFuture<SplitPerson> added = store->addPerson("  Ann  ");
  ASSERT_EQ(settle(added), nullptr);
  const SplitPerson ann = added.result();
  EXPECT_EQ(ann.name, "Ann");
  EXPECT_EQ(ann.uid.size(), 32);
  EXPECT_EQ(row(ann.uid), (Row{"person", R"({"uid":")" + ann.uid + R"(","name":"Ann"})", false}));

  ASSERT_EQ(settle(store->saveExpense(expense("e1", "12.50"))), nullptr);
  EXPECT_EQ(row("e1")->payload, R"({"uid":"e1","currency":"USD","minorUnitDigits":2,"total":"12.5",)"
                                R"("payments":[{"memberId":"me","amount":"12.5"}],"participantIds":["me"],"method":"equal"})");
  ASSERT_EQ(settle(store->deleteExpense("e1")), nullptr);
  EXPECT_TRUE(row("e1")->deleted);
  EXPECT_TRUE(row("e1")->payload.contains(R"("deletedAt":")"));
  EXPECT_TRUE(store->expenses().empty());
  // Deleted again: a new deletion moment, still one row.
  ASSERT_EQ(settle(store->deleteExpense("e1")), nullptr);
  ASSERT_EQ(settle(store->saveExpense(expense("e1", "3"))), nullptr);
  EXPECT_FALSE(row("e1")->deleted) << "saving revives the row";
  EXPECT_EQ(uids(store->expenses()), QStringList{"e1"});

  const Settlement paid{"s1", "p", "me", "USD", dec("2"), std::nullopt, std::nullopt};
  ASSERT_EQ(settle(store->addSettlement(paid)), nullptr);
  EXPECT_EQ(row("s1")->kind, "settlement");
  EXPECT_EQ(told, 6);

  const int before = told;
  ASSERT_EQ(settle(store->deleteExpense("nobody")), nullptr);
  QFuture<QString> group = store->shareGroupId("e1");
  ASSERT_EQ(settle(group), nullptr);
  EXPECT_EQ(row("group_meta:e1")->payload, R"({"groupId":")" + group.result() + R"(","expenseUid":"e1"})");
  EXPECT_EQ(told, before) << "an unknown uid and a group id tell nobody";

  // What was written loads back the same.
  const std::shared_ptr<DatabaseSplitStore> again = load();
  EXPECT_EQ(again->expenses(), store->expenses());
  EXPECT_EQ(again->people(), store->people());
  EXPECT_EQ(again->settlements(), store->settlements());
  EXPECT_EQ(again->skippedRows(), 0);
}

TEST_F(SplitStoreTest, AFailedWritePutsMemoryBackAndTellsNobody) {
  const std::shared_ptr<DatabaseSplitStore> store = load();
  ASSERT_EQ(settle(store->saveExpense(expense("e1", "10", 100))), nullptr);
  QFuture<SplitPerson> ann = store->addPerson("Ann");
  ASSERT_EQ(settle(ann), nullptr);
  const std::vector<SplitExpense> expenses = store->expenses();
  const std::vector<SplitPerson> people = store->people();
  const int before = told;
  refuseWrites();

  const auto refused = [&](std::exception_ptr failure) {
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), DatabaseError);
    EXPECT_EQ(store->expenses(), expenses);
    EXPECT_EQ(store->people(), people);
    EXPECT_TRUE(store->settlements().empty());
    EXPECT_EQ(told, before);
  };
  QFuture<void> replaced = store->saveExpense(expense("e1", "99", 100));
  EXPECT_EQ(store->expenses()[0].total, dec("99")) << "memory changes before the write ends";
  refused(settle(replaced));
  refused(settle(store->saveExpense(expense("e2", "5"))));
  refused(settle(store->addPerson("Bob")));
  refused(settle(store->addSettlement({"s1", "me", ann.result().uid, "USD", dec("1"), std::nullopt, std::nullopt})));
  refused(settle(store->deleteExpense("e1")));
  EXPECT_EQ(row("e1")->payload, QString::fromStdString(dumpJson(SplitJson::expenseToJson(expense("e1", "10", 100)))));

  QFuture<QString> group = store->shareGroupId("e1");
  EXPECT_NE(settle(group), nullptr);
  QFuture<QString> kept = store->shareGroupId("e1");
  EXPECT_TRUE(kept.isFinished()) << "the new id stays without a second write";
  EXPECT_FALSE(row("group_meta:e1").has_value());
}

TEST_F(SplitStoreTest, TheStateValueLoadsTheOpenDocumentsStore) {
  StateContainer container;
  StateSubscription held = container.listen(splitStoreProvider, [](const auto*, const auto&) {});
  EXPECT_TRUE(container.read(splitStoreProvider).isLoading()) << "no document is open";
  insertRow("p1", "person", R"({"uid":"p1","name":"Ann"})");
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("splits.pvdb")});
  ASSERT_TRUE(spinUntil([&] { return container.read(splitStoreProvider).hasData(); }));
  EXPECT_EQ(container.read(splitStoreProvider).value()->people().size(), 1U);

  std::shared_ptr<AppDatabase> other = documents.open("other.pvdb");
  container.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")});
  ASSERT_TRUE(spinUntil([&] { return container.read(splitStoreProvider).hasData(); }));
  EXPECT_TRUE(container.read(splitStoreProvider).value()->people().empty());
}

}  // namespace
}  // namespace pv
