#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/document_key.h"
#include "database/engine/pre_open_backup.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "database_doubles.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::DatabaseFixture;
using testing::sampleKey;

// A document file at `path` holding the one table every version of a
// document has, settings, and the given user_version.
void writeVersionedFile(const QString& path, int version, const DocumentKey* key = nullptr) {
  Connection connection = Connection::open(path);
  if (key != nullptr) executeKeyStatement(connection, *key);
  connection.execute("CREATE TABLE settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL);");
  connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

TEST(UntrustedFilePrecautions, SetsTheHardeningAndPassesAnUnmappedConnection) {
  DatabaseFixture f;
  Connection connection = Connection::open(f.file(QStringLiteral("doc.pvdb")));
  applyUntrustedFilePrecautions(connection);
  int defensive = -1;
  ASSERT_EQ(sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive), SQLITE_OK);
  EXPECT_EQ(defensive, 1);
  Statement trusted = connection.prepare("PRAGMA trusted_schema;");
  ASSERT_TRUE(trusted.step());
  EXPECT_EQ(trusted.row().integer(0), 0);
  EXPECT_EQ(readMmapSize(connection), std::optional<qint64>(0));
}

TEST(UntrustedFilePrecautions, RefusesAConnectionThatMapsTheFile) {
  DatabaseFixture f;
  Connection connection = Connection::open(f.file(QStringLiteral("doc.pvdb")));
  connection.execute("PRAGMA mmap_size=4096;");
  const std::optional<StateError> error = pv::testing::thrownBy<StateError>([&] {
    applyUntrustedFilePrecautions(connection);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ(error->what(),
               "SQLite mmap_size reads 4096, not 0: this build maps database files into memory, which Loftdesk "
               "does not allow for a document file.");
}

TEST(DocumentKey, KeyStatementHoldsTheLowercaseHexOfTheKey) {
  QByteArray raw(32, '\0');
  raw[1] = static_cast<char>(0xAB);
  const auto key = DocumentKey::fromRaw(raw);
  EXPECT_EQ(key->keyStatement()->text(),
            "PRAGMA key = \"x'00ab" + std::string(60, '0') + "'\";");
  EXPECT_EQ(hexText(QByteArray::fromHex("00ab7f")), QStringLiteral("00ab7f"));
}

TEST(DocumentKey, RefusesKeysOfAnyOtherLengthBeforeTouchingTheDisk) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("missing/folder/doc.pvdb"));
  for (const int length : {0, 31, 33}) {
    SCOPED_TRACE(length);
    const std::optional<ArgumentValueError> error = pv::testing::thrownBy<ArgumentValueError>([&] {
      (void)AppDatabase::forEncryptedFile(path, QByteArray(length, 'k'), f.services());
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field(), "rawKey.length");
    EXPECT_EQ(error->rule(), "the Document Key must be exactly 32 bytes (256 bits)");
    EXPECT_EQ(error->value(), std::to_string(length));
  }
  EXPECT_FALSE(QFileInfo::exists(f.file(QStringLiteral("missing"))));
}

TEST(PreOpenBackup, BacksUpOnlyVersionsThatWillMigrateOrDowngrade) {
  struct Case {
    std::optional<int> version;  // none: no file
    const char* reason;          // nullptr: no backup
  };
  const Case cases[] = {{std::nullopt, nullptr}, {0, nullptr}, {43, nullptr},
                        {42, "pre-migration-v42"}, {1, "pre-migration-v1"}, {44, "pre-downgrade-v44"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or(-1));
    DatabaseFixture f;
    const QString path = f.file(QStringLiteral("doc.pvdb"));
    if (c.version.has_value()) writeVersionedFile(path, *c.version);
    backupIfMigrationPending(path, nullptr, f.backups, f.scrub);
    const auto calls = f.backups.calls();
    if (c.reason == nullptr) {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(f.scrub.paths().empty());
    } else {
      ASSERT_EQ(calls.size(), 1U);
      EXPECT_EQ(calls[0].path, path);
      EXPECT_EQ(calls[0].reason, QString::fromLatin1(c.reason));
      EXPECT_EQ(f.scrub.paths(), std::vector<QString>{path});
    }
  }
}

TEST(PreOpenBackup, EmptyFileAndWrongKeyTakeNoBackupAndDoNotFail) {
  DatabaseFixture f;
  const QString empty = f.file(QStringLiteral("empty.pvdb"));
  QFile(empty).open(QIODevice::WriteOnly);
  backupIfMigrationPending(empty, nullptr, f.backups, f.scrub);

  const QString encrypted = f.file(QStringLiteral("enc.pvdb"));
  writeVersionedFile(encrypted, 42, DocumentKey::fromRaw(sampleKey()).get());
  backupIfMigrationPending(encrypted, DocumentKey::fromRaw(QByteArray(32, 'w')).get(), f.backups, f.scrub);
  EXPECT_TRUE(f.backups.calls().empty());

  backupIfMigrationPending(encrypted, DocumentKey::fromRaw(sampleKey()).get(), f.backups, f.scrub);
  ASSERT_EQ(f.backups.calls().size(), 1U);
  EXPECT_EQ(f.backups.calls()[0].reason, QStringLiteral("pre-migration-v42"));
}

TEST(DocumentOpening, FolderIsCreatedAtTheFirstStatementNotAtConstruction) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("new/folder/doc.pvdb"));
  auto db = AppDatabase::forFile(path, f.services());
  EXPECT_FALSE(QFileInfo::exists(f.file(QStringLiteral("new"))));
  db->setSetting(QStringLiteral("a"), QStringLiteral("1")).waitForFinished();
  EXPECT_TRUE(QFileInfo::exists(path));
  const QString mode = db->run<QString>([](Connection& c) {
                            Statement s = c.prepare("PRAGMA journal_mode;");
                            (void)s.step();
                            return s.row().text(0);
                          }).result();
  EXPECT_EQ(mode, QStringLiteral("wal"));
  const bool foreignKeys = db->run<bool>([](Connection& c) {
                              Statement s = c.prepare("PRAGMA foreign_keys;");
                              (void)s.step();
                              return s.row().integer(0) == 1;
                            }).result();
  EXPECT_TRUE(foreignKeys);
  db->close().waitForFinished();
  EXPECT_TRUE(f.backups.calls().empty());
}

TEST(DocumentOpening, EncryptedDocumentReopensWithItsKeyOnlyAndErrorsCarryNoKey) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("enc.pvdb"));
  {
    auto db = AppDatabase::forEncryptedFile(path, sampleKey(), f.services());
    db->setSetting(QStringLiteral("k"), QStringLiteral("v")).waitForFinished();
    db->close().waitForFinished();
  }
  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_FALSE(raw.readAll().contains("SQLite format 3"));
  {
    auto db = AppDatabase::forEncryptedFile(path, sampleKey(), f.services());
    EXPECT_EQ(db->getSetting(QStringLiteral("k")).result(), std::optional<QString>(QStringLiteral("v")));
  }
  auto wrong = AppDatabase::forEncryptedFile(path, QByteArray(32, '\x01'), f.services());
  auto first = wrong->getSetting(QStringLiteral("k"));
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    (void)first.result();
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->primaryCode(), SQLITE_NOTADB);
  EXPECT_EQ(std::string(error->what()).find("0101"), std::string::npos);
  EXPECT_EQ(std::string(error->what()).find("PRAGMA"), std::string::npos);
  // The open ran once: later statements fail the same way.
  EXPECT_THROW((void)wrong->getSetting(QStringLiteral("k")).result(), DatabaseError);
}

TEST(DocumentOpening, AnOlderDocumentIsBackedUpBeforeTheWorkerOpensIt) {
  DatabaseFixture f;
  const QString path = f.file(QStringLiteral("old.pvdb"));
  writeVersionedFile(path, 42);
  auto db = AppDatabase::forFile(path, f.services());
  EXPECT_TRUE(f.backups.calls().empty());
  EXPECT_EQ(db->getSetting(QStringLiteral("x")).result(), std::nullopt);
  ASSERT_EQ(f.backups.calls().size(), 1U);
  EXPECT_EQ(f.backups.calls()[0].reason, QStringLiteral("pre-migration-v42"));
}

}  // namespace
}  // namespace pv
