#include "documents/doctor/sync_records.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "database/engine/connection.h"
#include "database/schema/settings_store.h"
#include "database/tables/pending_changes_table.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;

// A row's payload is its "$pad" plus the size of its "$children".
qint64 fakeBytes(const QString&, const Json& row) {
  return row.value("$pad", qint64{0}) + (row.contains("$children") ? row["$children"].get<qint64>() : 0);
}

PendingChange queued(const char* uid, const char* type, bool deleted = false) {
  return PendingChange{QString::fromLatin1(uid), QString::fromLatin1(type), StoredMoment(1), deleted};
}

TEST(OversizeRecords, MeasuredAsThePushMeasures) {
  std::map<QString, Json> rows{
      {u"under"_s, Json{{"$pad", 8188}, {"comment", "x"}}},
      {u"over"_s, Json{{"$pad", 8189}, {"memo", "abc"}, {"payee", "abd"}, {"n", 12345}}},
      {u"children"_s, Json{{"$pad", 1500}, {"$children", 1500}}},  // 3000 with them, 1500 without
      {u"bigChildren"_s, Json{{"$pad", 8189}, {"$children", 40}, {"children_text", "ab"}}},
      {u"deleted"_s, Json{{"$pad", 99999}}},
      {u"textless"_s, Json{{"$pad", 9000}}},
  };
  const std::vector<PendingChange> queue{
      queued("under", "Transaction"),        queued("over", "Transaction"),
      queued("children", "Transaction"),     queued("bigChildren", "ScheduledTransaction"),
      queued("deleted", "Transaction", true), queued("gone", "Account"),
      queued("orphan", "Account"),           queued("textless", "BudgetLimitHistory"),
  };
  std::vector<QString> read;
  const auto readRow = [&](const QString&, const QString& uid) -> std::optional<Json> {
    read.push_back(uid);
    if (uid == "orphan"_L1) throw WireParentUnavailable("parent");
    const auto row = rows.find(uid);
    return row == rows.end() ? std::nullopt : std::optional<Json>(row->second);
  };
  const auto idOf = [](const QString& uid) -> std::optional<qint64> {
    return uid == "over"_L1 ? std::optional<qint64>(10) : std::nullopt;
  };
  EXPECT_THAT(measureOversizeRecords(queue, readRow, fakeBytes, idOf),
              ElementsAre(OversizeSyncRecord{u"Transaction"_s, u"memo"_s, 10},
                          OversizeSyncRecord{u"ScheduledTransaction"_s, u"children_text"_s, std::nullopt},
                          OversizeSyncRecord{u"BudgetLimitHistory"_s, QString(), std::nullopt}));
  EXPECT_THAT(read, ::testing::Not(::testing::Contains(u"deleted"_s)));
}

class FakeWire final : public SyncRecordWire {
 public:
  std::optional<Json> readRowForPush(Connection&, const QString&, const QString& uid, bool forMeasuring) override {
    measuring.push_back(forMeasuring);
    return Json{{"$pad", uid == "t-big"_L1 ? 9000 : 10}, {"comment", "c"}};
  }
  qint64 payloadBytes(const QString& type, const Json& row) override { return fakeBytes(type, row); }
  std::vector<bool> measuring;
};

class DoctorDocument : public ::testing::Test {
 protected:
  void exec(const QString& sql) { pv::testing::execute(*db, sql); }
  void setting(const QString& key, const QString& value) { db->setSetting(key, value).waitForFinished(); }
  DatesReport unseen() { return unseenDatesReport(*db).result(); }

  FakeClock clock{QDateTime::fromSecsSinceEpoch(1767607200, Qt::UTC)};
  QTemporaryDir folder;
  testing::RecordingBackupService openBackups;
  testing::RecordingStashScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> db =
      AppDatabase::forFile(QDir(folder.path()).filePath(u"doc.pvdb"_s),
                           DatabaseServices{clock, openBackups, scrub, tables.clientDefaults(), tables.computerClock()});
};

TEST_F(DoctorDocument, TheQueueIsMeasuredWithoutWriting) {
  EXPECT_THAT(findOversizeSyncRecords(*db, nullptr).result(), IsEmpty());
  exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
  exec(u"INSERT INTO accounts (id, name, uid) VALUES (1, 'Cash', 'a1')"_s);
  exec(u"INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES (7, 1, 1767607200, 2, '5', 't-big')"_s);
  exec(u"DELETE FROM pending_changes"_s);
  exec(u"INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES "
       "('t-big', 'Transaction', 1, 0), ('t-small', 'Transaction', 2, 0), ('t-gone', 'Transaction', 3, 1)"_s);
  auto wire = std::make_shared<FakeWire>();
  EXPECT_THAT(findOversizeSyncRecords(*db, wire).result(),
              ElementsAre(OversizeSyncRecord{u"Transaction"_s, u"comment"_s, 7}));
  EXPECT_THAT(wire->measuring, ElementsAre(true, true));
  EXPECT_EQ(pv::testing::integerOf(*db, u"SELECT COUNT(*) FROM pending_changes"_s), 3);
}

TEST_F(DoctorDocument, DatesReportCountsAndKey) {
  struct SyncRecordsCase {
    const char* name;
    std::optional<const char*> marker;
    std::optional<const char*> ingestedNotTold;
    std::optional<const char*> ingestedNow;
    bool connected;
    DatesReport report;
  };
  const SyncRecordsCase cases[] = {
      {"nothing", {}, {}, {}, false, {}},
      {"the marker's counts", R"({"notTold":2,"shownChanged":3,"nowKept":4,"at":"T1"})", {}, {}, false,
       {u"T1|2|3|4"_s, 2, 3, 4}},
      {"incoming counters add up", R"({"notTold":1,"shownChanged":0,"nowKept":0,"at":"T1"})", "2", "5", true,
       {u"T1|3|0|5"_s, 3, 0, 5}},
      {"now kept without corrections in a document never synchronised",
       R"({"notTold":0,"shownChanged":0,"nowKept":4,"at":"T1"})", {}, {}, false, {}},
      {"unreadable marker and counters count as 0", "not json", "x", "-3", false, {}},
      {"counters without a marker", {}, "1", {}, false, {u"|1|0|0"_s, 1, 0, 0}},
  };
  for (const SyncRecordsCase& c : cases) {
    SCOPED_TRACE(c.name);
    exec(u"DELETE FROM settings"_s);
    if (c.marker) setting(u"dates.correction"_s, QString::fromLatin1(*c.marker));
    if (c.ingestedNotTold) setting(u"dates.ingestedNotTold"_s, QString::fromLatin1(*c.ingestedNotTold));
    if (c.ingestedNow) setting(u"dates.ingestedNow"_s, QString::fromLatin1(*c.ingestedNow));
    if (c.connected) setting(u"sync.documentUid"_s, u"d1"_s);
    EXPECT_EQ(readDatesReport(*db).result(), c.report);
  }
}

TEST_F(DoctorDocument, ADatesReportIsShownUntilSeenAndAgainWhenItChanges) {
  markDatesReportSeen(*db).waitForFinished();
  EXPECT_EQ(db->getSetting(u"dates.reportSeen"_s).result(), std::nullopt);  // empty: nothing written

  setting(u"dates.correction"_s, uR"({"notTold":1,"shownChanged":1,"nowKept":0,"at":"T1"})"_s);
  EXPECT_EQ(unseen().key, u"T1|1|1|0"_s);
  markDatesReportSeen(*db).waitForFinished();
  EXPECT_EQ(unseen(), DatesReport{});
  setting(u"dates.correction"_s, uR"({"notTold":1,"shownChanged":1,"nowKept":0,"at":"T2"})"_s);
  EXPECT_EQ(unseen().key, u"T2|1|1|0"_s);
}

}  // namespace
}  // namespace pv
