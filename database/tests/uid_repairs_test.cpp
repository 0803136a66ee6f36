#include "database/migration/uid_repairs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <mutex>
#include <set>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/schedule_children.h"
#include "database_doubles.h"
#include "repair_test_support.h"

namespace pv {
namespace {

using testing::CapturedLog;
using testing::DatabaseFixture;
using testing::execute;
using testing::integerOf;
using testing::textOf;

const QString kOpaque = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kUpperHex = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
const QString kShort = QStringLiteral("0123456789abcdef0123456789abcde");  // 31

bool isOpaque(const std::optional<QString>& uid) {
  static const QRegularExpression opaque(QStringLiteral("^[0-9a-f]{32}$"));
  return uid.has_value() && opaque.match(*uid).hasMatch();
}

class UidRepairsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (db) pv::testing::expectSoundDocument(*db);
  }
  void SetUp() override {
    listening = db->listenToTablesChanged([this](const std::set<QString>& tables) {
      const std::lock_guard lock(mutex);
      told.insert(tables.begin(), tables.end());
    });
    execute(*db, QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', '%1', 100);")
                     .arg(kOpaque));
  }
  std::set<QString> toldTables() {
    const std::lock_guard lock(mutex);
    return std::exchange(told, {});
  }
  // The moment rows written by the repairs take as their current time.
  void moveClockOn() { f.tables.defaults.setNow(QDateTime::fromSecsSinceEpoch(1711880130 + 3600)); }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
  std::mutex mutex;
  std::set<QString> told;
  TablesChangedSubscription listening;  // stopped before what it writes into goes
};

TEST_F(UidRepairsTest, NonOpaqueUidsAreFoundInAnyTableWithAUid) {
  struct Case {
    const char* uid;  // nullptr: NULL
    bool found;
  };
  const Case cases[] = {{"0123456789abcdef0123456789abcdef", false},
                        {nullptr, false},
                        {"0123456789ABCDEF0123456789abcdef", true},
                        {"0123456789abcdef0123456789abcde", true},
                        {"0123456789abcdef0123456789abcdef0", true},
                        {"0123456789abcdef0123456789abcdeg", true},
                        {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid == nullptr ? "NULL" : c.uid);
    execute(*db,
            QStringLiteral("DELETE FROM tags; INSERT INTO tags (name, uid) VALUES ('t', %1);")
                .arg(c.uid == nullptr ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(QLatin1String(c.uid))));
    EXPECT_EQ(hasNonOpaqueUids(*db).result(), c.found);
  }
}

TEST_F(UidRepairsTest, ReUidsRowsAndEveryScheduleThatNamesThem) {
  ScheduleChildren children;
  children.lines.push_back({.amount = Decimal(10),
                            .categoryUid = QStringLiteral("cat-groceries"),
                            .transferAccountUid = kShort,
                            .comment = {},
                            .amountExpression = {},
                            .transferAmountExpression = {},
                            .u = std::nullopt});
  children.tagUids = {kUpperHex, QStringLiteral("fedcba9876543210fedcba9876543210")};
  execute(*db, QStringLiteral(
                   "INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Groceries', 'cat-groceries', 100);"
                   "INSERT INTO tags (id, name, uid, updated_at) VALUES (1, 'Trip', '%1', 100);"
                   "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Savings', '%2', 100),"
                   "  (2, 'Checking', '%3', 100);"
                   "INSERT INTO scheduled_transactions (account_id, type, amount, frequency_code, anchor_date,"
                   "  next_date, children, uid, updated_at) VALUES (2, 0, '10', 3, 0, 0, '%4', '%3', 100);"
                   "INSERT INTO bank_feed_links (id, plaid_item_id, plaid_account_id, account_uid, uid, updated_at)"
                   "  VALUES (1, 'item', 'a1', '%2', '44444444444444444444444444444444', 100),"
                   "  (2, 'item', 'a2', '%3', '55555555555555555555555555555555', 100);"
                   "INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES"
                   "  ('cat-groceries', 'Category', 100), ('%3', 'Account', 100);")
                   .arg(kUpperHex, kShort, kOpaque, *writeScheduleChildren(children)));
  (void)toldTables();
  CapturedLog log("pv.database.uidRepairs");

  EXPECT_EQ(repairNonOpaqueUids(*db).result(), 3);

  const std::optional<QString> category = textOf(*db, QStringLiteral("SELECT uid FROM categories"));
  const std::optional<QString> tag = textOf(*db, QStringLiteral("SELECT uid FROM tags"));
  const std::optional<QString> account = textOf(*db, QStringLiteral("SELECT uid FROM accounts WHERE id = 1"));
  for (const auto& uid : {category, tag, account}) EXPECT_TRUE(isOpaque(uid)) << uid.value_or(QString()).toStdString();
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT uid FROM accounts WHERE id = 2")), kOpaque);
  EXPECT_GT(integerOf(*db, QStringLiteral("SELECT updated_at FROM categories")), 100);

  const auto read = readScheduleChildren(textOf(*db, QStringLiteral("SELECT children FROM scheduled_transactions")));
  ASSERT_TRUE(std::holds_alternative<ScheduleChildren>(read));
  const auto& rewritten = std::get<ScheduleChildren>(read);
  ASSERT_EQ(rewritten.lines.size(), 1U);
  EXPECT_EQ(rewritten.lines[0].categoryUid, category);
  EXPECT_EQ(rewritten.lines[0].transferAccountUid, account);
  EXPECT_EQ(std::set<QString>(rewritten.tagUids.begin(), rewritten.tagUids.end()),
            (std::set<QString>{*tag, QStringLiteral("fedcba9876543210fedcba9876543210")}));
  EXPECT_GT(integerOf(*db, QStringLiteral("SELECT updated_at FROM scheduled_transactions")), 100);

  // A feed link follows its account, with a stamp so that the move travels.
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT account_uid FROM bank_feed_links WHERE id = 1")), account);
  EXPECT_GT(integerOf(*db, QStringLiteral("SELECT updated_at FROM bank_feed_links WHERE id = 1")), 100);
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT account_uid || ' ' || updated_at FROM bank_feed_links WHERE id = 2")),
            kOpaque + QStringLiteral(" 100"));

  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(record_uid) FROM pending_changes")), kOpaque);
  EXPECT_EQ(toldTables(), (std::set<QString>{QStringLiteral("accounts"), QStringLiteral("bank_feed_links"),
                                             QStringLiteral("categories"), QStringLiteral("pending_changes"),
                                             QStringLiteral("scheduled_transactions"), QStringLiteral("tags")}));
  EXPECT_EQ(log.messages(),
            std::vector<QString>{QStringLiteral("AppDatabase.repairNonOpaqueUids: re-uided 3 row(s) with non-opaque "
                                                "(non-32-hex) uids in a never-synced document.")});

  // Safe to repeat: nothing left to do, nothing told.
  EXPECT_EQ(repairNonOpaqueUids(*db).result(), 0);
  EXPECT_TRUE(toldTables().empty());
}

TEST_F(UidRepairsTest, CapturesFollowTheirAttachmentAndTablesWithoutStampsAreReUidedAsTheyAre) {
  execute(*db, QStringLiteral(
                   "INSERT INTO accounts (id, name, uid) VALUES (1, 'Checking', '%1');"
                   "INSERT INTO transactions (id, account_id, date, type, amount, capture_uid, uid, updated_at) VALUES"
                   "  (1, 1, 0, 0, '1', 'att-1', '11111111111111111111111111111111', 100),"
                   "  (2, 1, 0, 0, '1', 'att-1', '22222222222222222222222222222222', 100),"
                   "  (3, 1, 0, 0, '1', 'att-2', '33333333333333333333333333333333', 100);"
                   "INSERT INTO transaction_attachments (id, file_name, stored_path, uid, updated_at) VALUES"
                   "  (1, 'r.jpg', 'r.jpg', 'att-1', 100);"
                   "INSERT INTO segments (uid, start_time_ms, end_time_ms, trigger_source, end_reason,"
                   "  driving_confidence, points_json, motion_stats_json, platform_meta_json, received_at) VALUES"
                   "  ('seg-1', 0, 1, 'motion', 'stop', 0.5, '[]', '{}', '{}', 42);")
                   .arg(kOpaque));
  (void)toldTables();

  EXPECT_EQ(repairNonOpaqueUids(*db).result(), 2);

  const std::optional<QString> attachment = textOf(*db, QStringLiteral("SELECT uid FROM transaction_attachments"));
  EXPECT_TRUE(isOpaque(attachment));
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(capture_uid) FROM transactions WHERE id IN (1, 2)")),
            *attachment + QLatin1Char(',') + *attachment);
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT capture_uid FROM transactions WHERE id = 3")), QStringLiteral("att-2"));
  EXPECT_TRUE(isOpaque(textOf(*db, QStringLiteral("SELECT uid FROM segments"))));
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT received_at FROM segments")), 42);
  EXPECT_EQ(toldTables(),
            (std::set<QString>{QStringLiteral("pending_changes"), QStringLiteral("segments"),
                               QStringLiteral("transaction_attachments"), QStringLiteral("transactions")}));
}

TEST_F(UidRepairsTest, ADocumentThatHasPulledIsNeverReKeyed) {
  execute(*db,
          QStringLiteral("INSERT INTO categories (name, uid, updated_at) VALUES ('Groceries', 'cat-groceries', 100);"
                         "INSERT INTO settings (key, value) VALUES ('sync.documentUid', 'd1'),"
                         "  ('sync.lastSyncedAt.d1', '1700000000');"));
  CapturedLog log("pv.database.uidRepairs");

  EXPECT_EQ(repairNonOpaqueUids(*db).result(), 0);

  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT uid || ' ' || updated_at FROM categories")),
            QStringLiteral("cat-groceries 100"));
  EXPECT_EQ(log.messages(),
            std::vector<QString>{QStringLiteral(
                "AppDatabase.repairNonOpaqueUids: non-32-hex uids present in an already-synced document — left "
                "untouched (re-uiding would orphan the server copies); pushes of the affected rows will be refused by "
                "the server rules.")});
}

// All or nothing: a failure half way leaves every uid and reference as it was.
TEST_F(UidRepairsTest, AFailedRepairChangesNoUid) {
  execute(*db, QStringLiteral("INSERT INTO categories (name, uid) VALUES ('Groceries', 'cat-groceries');"
                              "INSERT INTO tags (name, uid) VALUES ('Trip', 'TAG');"
                              "CREATE TEMP TRIGGER refuse_tags BEFORE UPDATE ON tags "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  (void)toldTables();

  EXPECT_ANY_THROW((void)repairNonOpaqueUids(*db).result());

  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(uid) FROM (SELECT uid FROM categories UNION ALL "
                                       "SELECT uid FROM tags)")),
            QStringLiteral("cat-groceries,TAG"));
  EXPECT_TRUE(toldTables().empty());
}

class SplitSignCorrectionTest : public UidRepairsTest {
 protected:
  void SetUp() override {
    UidRepairsTest::SetUp();
    execute(*db, QStringLiteral(
                     "INSERT INTO accounts (id, name, uid) VALUES (1, 'Checking', '%1'), (2, 'Savings', NULL);"
                     "INSERT INTO categories (id, name) VALUES (1, 'Groceries');"
                     "INSERT INTO transactions (id, account_id, date, type, amount, updated_at) VALUES"
                     "  (1, 1, 0, 0, '0', 100), (2, 1, 0, 0, '0', 100);"
                     "INSERT INTO transaction_splits (id, transaction_id, category_id, transfer_account_id, amount,"
                     "  updated_at) VALUES (1, 1, 1, NULL, '-12.5', 100), (2, 1, 1, NULL, '3', 100),"
                     "  (3, 2, NULL, 2, '-4', 100), (4, 2, 1, NULL, '-13', 100);")
                     .arg(kOpaque));
    moveClockOn();
  }
  std::optional<QString> splits() {
    return textOf(*db, QStringLiteral("SELECT group_concat(amount || '@' || updated_at, ' ') FROM "
                                      "(SELECT amount, updated_at FROM transaction_splits ORDER BY id)"));
  }
  std::optional<QString> transactionStamps() {
    return textOf(*db, QStringLiteral("SELECT group_concat(updated_at, ' ') FROM (SELECT updated_at FROM "
                                      "transactions ORDER BY id)"));
  }
};

SplitLineFix fix(qint64 split, const char* asRead, const char* corrected) {
  return {split, *Decimal::parse(std::string_view(asRead)), *Decimal::parse(std::string_view(corrected))};
}

TEST_F(SplitSignCorrectionTest, FlipsCategoryLinesAndReStampsTheirTransactions) {
  applySplitSignCorrection(*db, {fix(1, "-12.50", "12.5"), fix(2, "3", "-3")}).waitForFinished();

  const qint64 now = 1711880130 + 3600;
  EXPECT_EQ(splits(), QStringLiteral("12.5@%1 -3@%1 -4@100 -13@100").arg(now));
  EXPECT_GT(integerOf(*db, QStringLiteral("SELECT updated_at FROM transactions WHERE id = 1")), 100);
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT updated_at FROM transactions WHERE id = 2")), 100);
}

TEST_F(SplitSignCorrectionTest, RefusesAnyFixThatIsNotASignFlipOfTheLineAsRead) {
  struct Case {
    const char* name;
    SplitLineFix refused;
  };
  const Case cases[] = {{"a transfer line", fix(3, "-4", "4")},
                        {"a line changed since it was read", fix(4, "-12.5", "12.5")},
                        {"another magnitude", fix(4, "-13", "12")},
                        {"a missing line", fix(99, "1", "-1")}};
  const std::optional<QString> splitsBefore = splits();
  const std::optional<QString> stampsBefore = transactionStamps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good fix before it is rolled back with it.
    QFuture<void> done = applySplitSignCorrection(*db, {fix(1, "-12.5", "12.5"), c.refused});
    try {
      done.waitForFinished();
      ADD_FAILURE() << "written";
    } catch (const SplitSignCorrectionRefused& error) {
      EXPECT_STREQ(error.what(), "a split line correction may only flip the sign of a category line as it was read");
    }
    EXPECT_EQ(splits(), splitsBefore);
    EXPECT_EQ(transactionStamps(), stampsBefore);
  }
}

TEST(SplitSignCorrection, AnEmptyListOpensNothing) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("doc.pvdb"));
  auto db = AppDatabase::forFile(path, f.services());
  QFuture<void> done = applySplitSignCorrection(*db, {});
  EXPECT_TRUE(done.isFinished());
  EXPECT_FALSE(QFile::exists(path));  // not even the document was opened
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// The connection's function against the pattern it stands for, value by value.
TEST(OpaqueUidFunction, AgreesWithThePatternForEveryKindOfValue) {
  Connection connection = Connection::open(QStringLiteral(":memory:"));
  connection.execute("CREATE TABLE t (uid);");
  connection.execute(
      "INSERT INTO t VALUES ('0123456789abcdef0123456789abcdef'), ('0123456789ABCDEF0123456789abcdef'), "
      "('0123456789abcdef0123456789abcde'), ('0123456789abcdef0123456789abcdef0'), ('0123456789abcdef0123456789abcdeg'),"
      "('0123456789abcdef0123456789abcd\xc3\xa9'), ('0123456789abcdef0123456789abcd e'), (''), (NULL), (12345),"
      "(X'30313233343536373839616263646566303132333435363738396162636465'), "
      "(x'3031323334353637383961626364656630313233343536373839616263646566');");
  Statement disagreeing = connection.prepare(
      "SELECT count(*) FROM t WHERE (uid IS NOT NULL AND (length(uid) != 32 OR uid GLOB '*[^0-9a-f]*')) IS NOT "
      "(uid IS NOT NULL AND NOT pv_opaque_uid(uid))");
  ASSERT_TRUE(disagreeing.step());
  EXPECT_EQ(disagreeing.row().integer(0), 0);
  Statement opaque = connection.prepare("SELECT count(*) FROM t WHERE pv_opaque_uid(uid)");
  ASSERT_TRUE(opaque.step());
  EXPECT_EQ(opaque.row().integer(0), 2);  // the lower-case text and the 32-byte blob
}

}  // namespace
}  // namespace pv
