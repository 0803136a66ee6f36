#include <gtest/gtest.h>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/settings_table.h"
#include "database_doubles.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::optional<QString> get(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(SettingsStoreTest, GetSetAndClear) {
  EXPECT_EQ(get("reports.fiscalYearStart"), std::nullopt);
  db->setSetting(QStringLiteral("empty"), QString()).waitForFinished();
  EXPECT_EQ(get("empty"), std::optional<QString>(QString()));

  db->setSetting(QStringLiteral("a.b"), QStringLiteral("1")).waitForFinished();
  db->setSetting(QStringLiteral("a.b"), QStringLiteral("2")).waitForFinished();
  EXPECT_EQ(get("a.b"), std::optional<QString>(QStringLiteral("2")));
  const qint64 rows = db->run<qint64>([](Connection& c) {
                          Statement s = c.prepare("SELECT count(*) FROM settings WHERE key = 'a.b'");
                          (void)s.step();
                          return s.row().integer(0);
                        }).result();
  EXPECT_EQ(rows, 1);

  // Keys are compared exactly, letter case included.
  EXPECT_EQ(get("a.B"), std::nullopt);

  db->clearSetting(QStringLiteral("never.written")).waitForFinished();
  db->clearSetting(QStringLiteral("a.b")).waitForFinished();
  EXPECT_EQ(get("a.b"), std::nullopt);
  EXPECT_EQ(get("empty"), std::optional<QString>(QString()));
}

TEST_F(SettingsStoreTest, SettingsPrintAsTheirRecordText) {
  EXPECT_EQ((Setting{QStringLiteral("k"), QStringLiteral("v")}).toString(), QStringLiteral("Setting(key: k, value: v)"));
}

TEST_F(SettingsStoreTest, DocumentHasPulledReadsTheLastSyncOfTheDocumentUid) {
  struct Case {
    const char* documentUid;  // nullptr: absent
    const char* lastSynced;
    const char* referenceOnly;
    bool pulled;
  };
  const Case cases[] = {{nullptr, "5", "5", false}, {"u1", "0", nullptr, false}, {"u1", "17", nullptr, true},
                        {"u1", nullptr, "3", true}, {"u1", "x", nullptr, false}, {"u1", nullptr, nullptr, false}};
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(row);
    db->transaction<void>([&](TransactionContext& tx) {
        for (const char* key : {"sync.documentUid", "sync.lastSyncedAt.u1", "sync.referenceOnlyLastSyncedAt.u1"}) {
          db->clearSetting(tx, QString::fromLatin1(key));
        }
        if (c.documentUid) db->setSetting(tx, QStringLiteral("sync.documentUid"), QString::fromLatin1(c.documentUid));
        if (c.lastSynced) db->setSetting(tx, QStringLiteral("sync.lastSyncedAt.u1"), QString::fromLatin1(c.lastSynced));
        if (c.referenceOnly) {
          db->setSetting(tx, QStringLiteral("sync.referenceOnlyLastSyncedAt.u1"), QString::fromLatin1(c.referenceOnly));
        }
      }).waitForFinished();
    EXPECT_EQ(db->documentHasPulled().result(), c.pulled);
  }
}

}  // namespace
}  // namespace pv
