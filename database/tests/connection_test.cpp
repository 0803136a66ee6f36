#include "database/engine/connection.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/testing/test_database.h"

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
  try {
    db.execute("INSERT INTO t VALUES (NULL);");
    FAIL() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(error.sqliteMessage(), "NOT NULL constraint failed: t.v");
    EXPECT_STREQ(error.what(), "NOT NULL constraint failed: t.v (SQLite error 1299)");
  }
  EXPECT_THROW((void)db.prepare("SELEC 1"), DatabaseError);
  EXPECT_THROW((void)db.prepare(" -- only a comment"), ArgumentError);
}

// SQLite quotes the statement near a syntax error; a statement with a key in
// it must not bring the key into the error.
TEST(Connection, CodeOnlyErrorsLeaveTheStatementOut) {
  Connection db = Connection::open(QStringLiteral(":memory:"));
  const char* keyed = "PRAGMA key = \"x'00112233'\" garbage;";
  try {
    db.execute(keyed, ErrorDetail::codeOnly);
    FAIL() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
    EXPECT_TRUE(error.sqliteMessage().empty());
    EXPECT_EQ(std::string(error.what()).find("00112233"), std::string::npos) << error.what();
  }
  try {
    (void)db.prepare(keyed, ErrorDetail::codeOnly);
    FAIL() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(std::string(error.what()).find("00112233"), std::string::npos) << error.what();
  }
}

TEST(Connection, OpeningAMissingFileReadOnlyFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  try {
    (void)Connection::open(dir.filePath(QStringLiteral("absent.pvdb")), Connection::OpenMode::readOnly);
    FAIL() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
  }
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

}  // namespace
}  // namespace pv
