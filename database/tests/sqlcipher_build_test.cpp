// The linked SQLite is SQLCipher 4.6.1 with a working codec.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

namespace {

struct Db {
  sqlite3* handle = nullptr;
  explicit Db(const QString& path) {
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
  }
  ~Db() { sqlite3_close(handle); }
  int exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
  std::string scalar(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      if (const unsigned char* text = sqlite3_column_text(stmt, 0)) out = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(stmt);
    return out;
  }
};

constexpr const char* kKey =
    "PRAGMA key = \"x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\";";
constexpr const char* kOtherKey =
    "PRAGMA key = \"x'ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\";";

TEST(SqlCipherBuild, ReportsCipherVersion) {
  Db db(QStringLiteral(":memory:"));
  EXPECT_EQ(db.scalar("PRAGMA cipher_version;").substr(0, 5), "4.6.1");
  EXPECT_EQ(db.scalar("SELECT sqlite_version();"), "3.46.1");
}

TEST(SqlCipherBuild, RawKeyEncryptsTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("keyed.pvdb"));
  {
    Db db(path);
    ASSERT_EQ(db.exec(kKey), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('kept');"), SQLITE_OK);
  }
  {
    Db db(path);
    ASSERT_EQ(db.exec(kKey), SQLITE_OK);
    EXPECT_EQ(db.scalar("SELECT v FROM t;"), "kept");
  }
  {
    Db db(path);
    ASSERT_EQ(db.exec(kOtherKey), SQLITE_OK);
    EXPECT_EQ(db.exec("SELECT count(*) FROM sqlite_master;"), SQLITE_NOTADB);
  }
  {
    Db db(path);
    EXPECT_EQ(db.exec("SELECT count(*) FROM sqlite_master;"), SQLITE_NOTADB);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.read(16).startsWith("SQLite format 3"));
}

TEST(SqlCipherBuild, UpsertWithExcludedWorks) {
  Db db(QStringLiteral(":memory:"));
  ASSERT_EQ(db.exec("CREATE TABLE s(k TEXT PRIMARY KEY, v TEXT);"
                    "INSERT INTO s VALUES ('a', '1');"
                    "INSERT INTO s VALUES ('a', '2') ON CONFLICT(k) DO UPDATE SET v = excluded.v;"),
            SQLITE_OK);
  EXPECT_EQ(db.scalar("SELECT v FROM s WHERE k = 'a';"), "2");
}

}  // namespace
