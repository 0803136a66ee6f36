#include "database/engine/connection.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/testing/test_database.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

TEST(Connection, BindsStepsAndReadsEveryStorageClass) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT NOT NULL, b BLOB NOT NULL, n TEXT);");
  Statement insert = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  insert.bindAll(std::vector<SqlValue>{qint64{-9007199254740993}, 1.25, QStringLiteral("Gr\u00fc\u00dfe \U0001F600"),
                                       QByteArray("\x00\xff", 2), SqlNull{}});
  insert.run();
  EXPECT_EQ(db.changes(), 1);
  EXPECT_EQ(db.lastInsertRowId(), 1);

  Statement select = db.prepare(u"SELECT i, r, s, b, n FROM t");
  ASSERT_TRUE(select.step());
  const ResultRow row = select.row();
  EXPECT_EQ(row.indexOf(u"s"), 2);
  EXPECT_EQ(row.indexOf(u"missing"), -1);
  EXPECT_EQ(row.value(0), SqlValue(qint64{-9007199254740993}));
  EXPECT_EQ(row.value(1), SqlValue(1.25));
  EXPECT_EQ(row.text(2), QStringLiteral("Gr\u00fc\u00dfe \U0001F600"));
  EXPECT_EQ(row.blob(3), QByteArray("\x00\xff", 2));
  EXPECT_TRUE(row.isNull(4));
  EXPECT_FALSE(select.step());
}

// A scan of 4 MiB of rows under the scope leaves the cache at its small
// limit, and the limit before comes back after.
TEST(Connection, AScanCacheScopeKeepsTheScanOutOfTheCacheAndRestoresItsLimit) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scan.db"));
  Connection::open(path).execute(
      "CREATE TABLE t (v TEXT NOT NULL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
      "4096) INSERT INTO t SELECT printf('%.1000c', 'x') FROM n");
  Connection db = Connection::open(path);
  db.execute("PRAGMA cache_size = -65536");
  const auto limit = [&db] {
    Statement read = db.prepare("PRAGMA cache_size");
    return read.step() ? read.row().integer(0) : 0;
  };
  const auto scanned = [&db] {
    Statement count = db.prepare("SELECT count(*) FROM t WHERE v <> ''");
    EXPECT_TRUE(count.step());
    EXPECT_EQ(count.row().integer(0), 4096);
    int used = 0;
    int highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  };
  {
    const ScanCacheScope scan(db);
    EXPECT_EQ(limit(), -2048);
    EXPECT_LT(scanned(), 3 * 1024 * 1024);
  }
  EXPECT_EQ(limit(), -65536);
  EXPECT_GT(scanned(), 4 * 1024 * 1024);  // without the scope the pages stay
}

// A null QString has no buffer: bound naively it would store NULL and break
// a NOT NULL text column.
TEST(Connection, NullTextAndBytesBindAsEmptyValuesNotNull) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (s TEXT NOT NULL, b BLOB NOT NULL);");
  Statement insert = db.prepare("INSERT INTO t VALUES (?, ?)");
  insert.bind(1, QString()).bind(2, QByteArray());
  insert.run();
  Statement select = db.prepare("SELECT typeof(s), length(s), typeof(b), length(b) FROM t");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.row().text(0), QStringLiteral("text"));
  EXPECT_EQ(select.row().integer(1), 0);
  EXPECT_EQ(select.row().text(2), QStringLiteral("blob"));
  EXPECT_EQ(select.row().integer(3), 0);
}

TEST(Connection, ErrorsCarrySqliteCodeAndMessage) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v TEXT NOT NULL);");
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    db.execute("INSERT INTO t VALUES (NULL);");
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
  EXPECT_EQ(error->primaryCode(), SQLITE_CONSTRAINT);
  EXPECT_EQ(error->sqliteMessage(), "NOT NULL constraint failed: t.v");
  EXPECT_STREQ(error->what(), "NOT NULL constraint failed: t.v (SQLite error 1299)");
  EXPECT_THROW((void)db.prepare("SELEC 1"), DatabaseError);
  EXPECT_THROW((void)db.prepare(" -- only a comment"), ArgumentError);
}

// SQLite quotes the statement near a syntax error; a statement with a key in
// it must not bring the key into the error.
TEST(Connection, CodeOnlyErrorsLeaveTheStatementOut) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  const char* keyed = "PRAGMA key = \"x'00112233'\" garbage;";
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    db.execute(keyed, ErrorDetail::codeOnly);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->primaryCode(), SQLITE_ERROR);
  EXPECT_TRUE(error->sqliteMessage().empty());
  EXPECT_EQ(std::string(error->what()).find("00112233"), std::string::npos) << error->what();
  const std::optional<DatabaseError> prepareError = pv::testing::thrownBy<DatabaseError>([&] {
    (void)db.prepare(keyed, ErrorDetail::codeOnly);
  });
  ASSERT_TRUE(prepareError.has_value());
  EXPECT_EQ(std::string(prepareError->what()).find("00112233"), std::string::npos) << prepareError->what();
}

TEST(Connection, OpeningAMissingFileReadOnlyFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    (void)Connection::open(dir.filePath(QStringLiteral("absent.pvdb")), Connection::OpenMode::readOnly);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->primaryCode(), SQLITE_CANTOPEN);
}

TEST(Connection, AFailedStepLeavesTheStatementReusable) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER PRIMARY KEY);");
  Statement insert = db.prepare("INSERT INTO t VALUES (?)");
  insert.bind(1, qint64{1}).run();
  insert.reset();
  EXPECT_THROW(insert.run(), DatabaseError);
  insert.bind(1, qint64{2}).run();
  Statement count = db.prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.row().integer(0), 2);
}

TEST(StatementCache, KeepsOneStatementPerTextHandedBackResetAndUnbound) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER);");
  db.execute("INSERT INTO t VALUES (1), (2), (3);");
  sqlite3_stmt* first = nullptr;
  {
    CachedStatement select = db.prepareCached("SELECT v, ? FROM t ORDER BY v");
    first = select->handle();
    select->bind(1, QStringLiteral("bound"));
    ASSERT_TRUE(select->step());  // left in the middle of its rows
    EXPECT_EQ(select->row().text(1), QStringLiteral("bound"));
  }
  EXPECT_EQ(db.cachedStatementCount(), 1u);
  CachedStatement again = db.prepareCached(u"SELECT v, ? FROM t ORDER BY v");
  EXPECT_EQ(again->handle(), first);
  EXPECT_EQ(db.cachedStatementCount(), 0u);  // on loan
  ASSERT_TRUE(again->step());
  EXPECT_EQ(again->row().integer(0), 1);  // from the first row again
  EXPECT_TRUE(again->row().isNull(1));    // the old binding is gone
}

// A kept statement outlives schema changes: once SQLite re-prepares it, the
// column names read by name follow the renamed column.
TEST(StatementCache, KeptColumnNamesFollowARenamedColumn) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER);");
  db.execute("INSERT INTO t VALUES (7);");
  const char* sql = "SELECT * FROM t";
  {
    CachedStatement select = db.prepareCached(sql);
    ASSERT_TRUE(select->step());
    EXPECT_EQ(select->row().indexOf(u"v"), 0);
  }
  db.execute("ALTER TABLE t RENAME COLUMN v TO w;");
  CachedStatement select = db.prepareCached(sql);
  ASSERT_TRUE(select->step());
  EXPECT_EQ(select->row().indexOf(u"v"), -1);
  EXPECT_EQ(select->row().indexOf(u"w"), 0);
  EXPECT_EQ(select->row().integer(0), 7);
}

// While a statement is on loan, the same text must not hand it out again:
// the inner use would reset or rebind the outer one in the middle of its rows.
TEST(StatementCache, NestedUseOfOneTextGetsItsOwnStatement) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER);");
  db.execute("INSERT INTO t VALUES (1), (2), (3);");
  const char* sql = "SELECT v FROM t WHERE v >= ? ORDER BY v";
  std::vector<qint64> pairs;
  {
    CachedStatement outer = db.prepareCached(sql);
    outer->bind(1, qint64{1});
    while (outer->step()) {
      const qint64 v = outer->row().integer(0);
      CachedStatement inner = db.prepareCached(sql);
      EXPECT_NE(inner->handle(), outer->handle());
      inner->bind(1, v);
      while (inner->step()) pairs.push_back(v * 10 + inner->row().integer(0));
    }
  }
  EXPECT_EQ(pairs, (std::vector<qint64>{11, 12, 13, 22, 23, 33}));
  EXPECT_EQ(db.cachedStatementCount(), 1u);  // one kept, the other finalised
}

// A statement left in the middle of a read keeps the table busy; handed back
// it must not, or a later schema change fails.
TEST(StatementCache, AHandedBackReadHoldsNothingOpen) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER);");
  db.execute("INSERT INTO t VALUES (1), (2);");
  {
    CachedStatement select = db.prepareCached("SELECT v FROM t");
    ASSERT_TRUE(select->step());
  }
  EXPECT_NO_THROW(db.execute("DROP TABLE t;"));
}

TEST(StatementCache, AFailedStepLeavesTheKeptStatementReusable) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  db.execute("CREATE TABLE t (v INTEGER PRIMARY KEY);");
  const char* sql = "INSERT INTO t VALUES (?)";
  db.prepareCached(sql)->bind(1, qint64{1}).run();
  EXPECT_THROW(db.prepareCached(sql)->bind(1, qint64{1}).run(), DatabaseError);
  db.prepareCached(sql)->bind(1, qint64{2}).run();
  CachedStatement count = db.prepareCached("SELECT count(*) FROM t");
  ASSERT_TRUE(count->step());
  EXPECT_EQ(count->row().integer(0), 2);
}

TEST(StatementCache, KeepsAtMostItsCapacityDroppingTheLeastRecentlyUsed) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  const QString kept = QStringLiteral("SELECT 0");
  sqlite3_stmt* keptHandle = db.prepareCached(kept)->handle();
  for (std::size_t i = 1; i <= Connection::kStatementCacheCapacity + 10; ++i) {
    (void)db.prepareCached(QStringLiteral("SELECT %1").arg(i))->handle();
    if (i % 8 == 0) (void)db.prepareCached(kept)->handle();  // kept in use
  }
  EXPECT_EQ(db.cachedStatementCount(), Connection::kStatementCacheCapacity);
  EXPECT_EQ(db.prepareCached(kept)->handle(), keptHandle);
}

// Kept statements would keep the database open after close: in WAL mode the
// log file then stays behind. A lease ending after the close must not touch
// the closed cache.
TEST(StatementCache, ClosingTheConnectionFinalisesKeptStatements) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("cache.db"));
  std::optional<CachedStatement> outliving;
  {
    Connection db = Connection::open(path);
    db.execute("PRAGMA journal_mode=WAL;");
    db.execute("CREATE TABLE t (v INTEGER);");
    db.prepareCached("INSERT INTO t VALUES (1)")->run();
    ASSERT_TRUE(db.prepareCached("SELECT v FROM t")->step());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    Connection moved = std::move(db);
    EXPECT_EQ(moved.cachedStatementCount(), 2u);
  }
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

  {
    Connection db = Connection::open(path);
    outliving.emplace(db.prepareCached("SELECT v FROM t"));
  }
  outliving.reset();
}

}  // namespace
}  // namespace pv
