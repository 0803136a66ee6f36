#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <stdexcept>

#include "core/calendar_day.h"
#include "core/json_text.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/migration/dates_correction.h"
#include "database_doubles.h"
#include "repair_test_support.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

qint64 utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}
qint64 canonical(int year, int month, int day) { return storedSecondsOfCalendarDay(year, month, day); }

// A document on a temporary file, opened on a computer in a chosen zone,
// with a backup action that counts its calls and answers as told.
class DatesDocument {
 public:
  enum class Backup { none, yes, no, throws };

  explicit DatesDocument(const char* zone) { reopen(zone); }
  ~DatesDocument() { closeDatabase(); }
  DatesDocument(const DatesDocument&) = delete;
  DatesDocument& operator=(const DatesDocument&) = delete;

  // Closes the database and opens the same file on a computer in `zone`.
  void reopen(const char* zone, Backup backup = Backup::yes) {
    closeDatabase();
    clock = std::make_unique<ZoneComputerClock>(QTimeZone(zone));
    db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")),
                              DatabaseServices{f.clock, f.backups, f.scrub, f.tables.clientDefaults(), *clock});
    backups = 0;
    setBackup(backup);
    exec("INSERT OR IGNORE INTO portfolios (id, name) VALUES (1, 'Main')");
    exec("INSERT OR IGNORE INTO accounts (id, name) VALUES (1, 'Cash'), (2, 'Feed'), (3, 'Bank')");
  }

  void setBackup(Backup backup) {
    if (backup == Backup::none) {
      db->datesCorrection().setBackupAction({});
      return;
    }
    db->datesCorrection().setBackupAction([this, backup] {
      ++backups;
      if (backup == Backup::throws) throw std::runtime_error("disk full");
      return backup == Backup::yes;
    });
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }

  // A transaction of account 1 (unless told) with a raw date value.
  void transaction(qint64 id, qint64 date, const char* extra = "", qint64 account = 1) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, uid%1) VALUES (%2, %3, %4, 1, "
                        "'1', 'ab%2'%5)")
             .arg(QString::fromLatin1(extra).isEmpty() ? QString() : QStringLiteral(", fitid, plaid_transaction_id"))
             .arg(id)
             .arg(account)
             .arg(date)
             .arg(QString::fromLatin1(extra)));
  }

  [[nodiscard]] SqlValue value(const char* table, const char* column, qint64 id) {
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = %3")
                            .arg(QString::fromLatin1(column), QString::fromLatin1(table))
                            .arg(id);
    return db->run<SqlValue>([sql](Connection& c) {
                 Statement s = c.prepare(sql);
                 return s.step() ? s.row().value(0) : SqlValue(QStringLiteral("<no row>"));
               }).result();
  }
  [[nodiscard]] qint64 date(qint64 id) { return std::get<qint64>(value("transactions", "date", id)); }
  [[nodiscard]] std::optional<QString> setting(const char* key) {
    return db->getSetting(QString::fromLatin1(key)).result();
  }
  [[nodiscard]] nlohmann::json marker() {
    const std::optional<QString> text = setting("dates.correction");
    return text ? parseJsonOrThrow(text->toStdString()) : nlohmann::json();
  }

  [[nodiscard]] DatesCorrectionResult correct() { return correctDatesAtOpen(*db).result(); }

  DatabaseFixture f;
  std::unique_ptr<ZoneComputerClock> clock;
  std::unique_ptr<AppDatabase> db;
  std::atomic<int> backups = 0;

 private:
  // Ends with the document's own checks.
  void closeDatabase() {
    if (db) pv::testing::expectSoundDocument(*db);
    if (db) db->close().waitForFinished();
    db.reset();
  }
};

TEST(DatesCorrection, CanonicalDocumentNeedsNothing) {
  DatesDocument doc("Europe/Berlin");
  doc.transaction(1, canonical(2024, 3, 7));
  doc.exec(QStringLiteral("INSERT INTO goals (name, type, linked_account_id, target_amount, target_date) VALUES "
                          "('Car', 1, 1, '10', %1)")
               .arg(canonical(1969, 7, 20)));  // before 1970: still canonical

  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
  EXPECT_EQ(doc.backups, 0);
  EXPECT_EQ(doc.setting("dates.opened"), std::optional<QString>(QStringLiteral("1")));
  EXPECT_EQ(doc.setting("dates.correction"), std::nullopt);
  EXPECT_EQ(doc.db->datesCorrection().lastResult(), std::optional(DatesCorrectionResult::nothingToDo));
  EXPECT_EQ(doc.db->datesCorrection().lastFailure(), std::nullopt);
}

TEST(DatesCorrection, CorrectsEveryDayColumn) {
  // Local midnight at UTC+5:30, one value in each day column.
  DatesDocument doc("Asia/Kolkata");
  const qint64 legacy = utc(2024, 3, 6, 18, 30);
  const QString v = QString::number(legacy);
  doc.exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  doc.exec("INSERT INTO investments (id, symbol) VALUES (1, 'ACME')");
  doc.exec("INSERT INTO categories (id, name) VALUES (1, 'Food')");
  doc.transaction(1, legacy);
  doc.exec(QStringLiteral("INSERT INTO transaction_attachments (id, file_name, stored_path, capture_date) VALUES "
                          "(1, 'a', 'a', %1)").arg(v));
  doc.exec(QStringLiteral("INSERT INTO scheduled_transactions (id, account_id, type, amount, frequency_code, "
                          "anchor_date, next_date, end_date, last_posted_date) VALUES (1, 1, 1, '1', 3, %1, %1, %1, %1)")
               .arg(v));
  doc.exec(QStringLiteral("INSERT INTO reconciliations (id, account_id, date, ending_balance) VALUES (1, 1, %1, '0')")
               .arg(v));
  doc.exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
                          "(1, 1, 2, %1, '0.9')").arg(v));
  doc.exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price) VALUES (1, 1, %1, '1')")
               .arg(v));
  doc.exec(QStringLiteral("INSERT INTO investment_transactions (id, investment_id, account_id, date, type) VALUES "
                          "(1, 1, 1, %1, 1)").arg(v));
  doc.exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\") VALUES (1, 1, %1, '5')")
               .arg(v));
  doc.exec(QStringLiteral("INSERT INTO goals (id, name, type, linked_account_id, target_amount, target_date) VALUES "
                          "(1, 'Car', 1, 1, '10', %1)").arg(v));
  doc.exec(QStringLiteral("INSERT INTO balance_checkpoints (id, uid, account_id, as_of_date, opening_balance) VALUES "
                          "(1, 'u1', 1, %1, '0')").arg(v));
  doc.exec(QStringLiteral("INSERT INTO mileage_rates (id, jurisdiction, year, rate_per_unit, effective_from) VALUES "
                          "(1, 'US', 2024, '0.67', %1)").arg(v));

  ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  const std::pair<const char*, const char*> columns[] = {
      {"transactions", "date"},           {"transaction_attachments", "capture_date"},
      {"scheduled_transactions", "anchor_date"}, {"scheduled_transactions", "next_date"},
      {"scheduled_transactions", "end_date"},    {"scheduled_transactions", "last_posted_date"},
      {"reconciliations", "date"},        {"exchange_rates", "date"},
      {"investment_prices", "date"},      {"investment_transactions", "date"},
      {"budget_limit_history", "month"},  {"goals", "target_date"},
      {"balance_checkpoints", "as_of_date"}, {"mileage_rates", "effective_from"}};
  for (const auto& [table, column] : columns) {
    SCOPED_TRACE(std::string(table) + "." + column);
    EXPECT_EQ(doc.value(table, column, 1), SqlValue(canonical(2024, 3, 7)));
  }
  EXPECT_EQ(doc.marker()["rows"], std::size(columns));
  EXPECT_EQ(doc.marker()["dropped"], 0);
}

TEST(DatesCorrection, FirstOpenAtUtcPlus14SettlesTenOClockToTheNextDate) {
  // At UTC+14 every 10:00 UTC value is also this computer's local midnight
  // of the next date: only the very first open of a never-synced document
  // may read it so.
  DatesDocument doc("Pacific/Kiritimati");
  doc.transaction(1, canonical(2024, 3, 7));
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  EXPECT_EQ(doc.backups, 1);
  EXPECT_EQ(doc.date(1), canonical(2024, 3, 8));
  const nlohmann::json marker = doc.marker();
  EXPECT_EQ(marker["rows"], 1);
  EXPECT_EQ(marker["zone"], true);
  EXPECT_EQ(marker["runs"], 1);
  EXPECT_EQ(marker["shownChanged"], 0);
  EXPECT_EQ(marker["at"], "2024-03-31T10:15:30.000Z");  // the database's clock, in UTC

  // A second open there finds the settled value canonical.
  doc.reopen("Pacific/Kiritimati");
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
  EXPECT_EQ(doc.date(1), canonical(2024, 3, 8));
  EXPECT_EQ(doc.backups, 0);
}

TEST(DatesCorrection, TheTenOClockChanceIsGoneAfterAFirstOpenElsewhere) {
  DatesDocument doc("UTC");
  doc.transaction(1, canonical(2024, 3, 7));
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
  doc.reopen("Pacific/Kiritimati");
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
  EXPECT_EQ(doc.date(1), canonical(2024, 3, 7));
  EXPECT_EQ(doc.backups, 0);
}

TEST(DatesCorrection, ValuesThatAreNoIntegerDaysAreNeverReadNorChanged) {
  DatesDocument doc("America/New_York");
  doc.exec("INSERT INTO transactions (id, account_id, date, type, amount) VALUES "
           "(1, 1, '2024-03-07', 1, '1'), (2, 1, 1709812345.5, 1, '1'), (3, 1, -62135596801, 1, '1'), "
           "(4, 1, 253402300800, 1, '1')");
  doc.exec("INSERT INTO transaction_attachments (id, file_name, stored_path, capture_date) VALUES "
           "(1, 'a', 'a', NULL), (2, 'b', 'b', 'soon')");
  const auto untouched = [&doc] {
    return std::vector<SqlValue>{doc.value("transactions", "date", 1), doc.value("transactions", "date", 2),
                                 doc.value("transactions", "date", 3), doc.value("transactions", "date", 4),
                                 doc.value("transaction_attachments", "capture_date", 1),
                                 doc.value("transaction_attachments", "capture_date", 2)};
  };
  const std::vector<SqlValue> before = untouched();
  ASSERT_EQ(before[1], SqlValue(1709812345.5));

  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
  EXPECT_EQ(doc.backups, 0);

  // A moment beside them is corrected; they still are not.
  doc.transaction(5, utc(2024, 3, 7, 14, 37, 12));
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  EXPECT_EQ(doc.date(5), canonical(2024, 3, 7));
  EXPECT_EQ(untouched(), before);
  EXPECT_EQ(doc.marker()["rows"], 1);
}

TEST(DatesCorrection, ReadsEachSourceOfTransaction) {
  // Paris is at UTC+1 in March. 13:00 UTC on 6 March fits local midnight of
  // 7 March at UTC+11, but this computer showed 6 March.
  DatesDocument doc("Europe/Paris");
  doc.exec("INSERT INTO vehicles (id, uid, name) VALUES (1, 'v1', 'Car')");
  doc.db->setSetting(QStringLiteral("bankfeed.simplefin.accountMap"), QStringLiteral("{\"sf-1\": 2, \"sf-2\": \"x\"}"))
      .waitForFinished();
  struct Case {
    const char* what;
    qint64 stored;
    int kind;  // 0 counted, 1 trip-linked, 2 bank file in the feed account, 3 bank file elsewhere
    qint64 expected;
  };
  const Case cases[] = {
      {"counted moment", utc(2024, 3, 7, 14, 37, 12), 0, canonical(2024, 3, 7)},
      {"trip-linked at 23:00", utc(2024, 3, 6, 23), 1, canonical(2024, 3, 7)},
      {"feed bank row at 23:00", utc(2024, 3, 6, 23), 2, canonical(2024, 3, 7)},
      {"bank file row at 23:00", utc(2024, 3, 6, 23), 3, canonical(2024, 3, 7)},
      {"trip-linked at 13:00", utc(2024, 3, 6, 13), 1, canonical(2024, 3, 6)},
      {"feed bank row at 13:00", utc(2024, 3, 6, 13), 2, canonical(2024, 3, 6)},
      {"bank file row at 13:00", utc(2024, 3, 6, 13), 3, canonical(2024, 3, 7)},
      {"aggregator row at 13:00", utc(2024, 3, 6, 13), 4, canonical(2024, 3, 7)},
  };
  qint64 id = 0;
  for (const Case& c : cases) {
    ++id;
    switch (c.kind) {
      case 1:
        doc.transaction(id, c.stored);
        doc.exec(QStringLiteral("INSERT INTO trips (uid, vehicle_id, start_time, end_time, distance_meters, "
                                "linked_transaction_id) VALUES ('t%1', 1, 0, 1, '5', %1)")
                     .arg(id));
        break;
      case 2: doc.transaction(id, c.stored, ", 'F1', ''", 2); break;
      case 3: doc.transaction(id, c.stored, ", 'F1', NULL", 3); break;
      case 4: doc.transaction(id, c.stored, ", 'F1', 'plaid-1'", 2); break;
      default: doc.transaction(id, c.stored); break;
    }
  }
  ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(doc.date(++id), c.expected);
  }
  const nlohmann::json marker = doc.marker();
  EXPECT_EQ(marker["rows"], std::size(cases));
  EXPECT_EQ(marker["nowKept"], 1);  // the counted moment only
  // The bank-file and aggregator rows at 13:00 now show 7 March, not 6 March.
  EXPECT_EQ(marker["shownChanged"], 2);
  EXPECT_EQ(marker["notTold"], 0);
}

TEST(DatesCorrection, ThresholdOfCorroboration) {
  const std::pair<qint64, qint64> cases[] = {{0, 5}, {54000, 5}, {86400, 8}, {86401, 9}, {864000, 80}};
  for (const auto& [n, threshold] : cases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(DatesCorrection::corroborationThreshold(n), threshold);
  }
}

TEST(DatesCorrection, FiveValuesAtOneQuarterHourMakeItATrustedTime) {
  // 05:00 UTC fits local midnight at UTC-5 (the same date), but at UTC-8 it
  // showed the evening before. Five such values are no chance: a writer's
  // moments, read as this computer showed them.
  for (const int count : {4, 5}) {
    SCOPED_TRACE(count);
    DatesDocument doc("America/Los_Angeles");
    for (int i = 1; i <= count; ++i) doc.transaction(i, utc(2024, 3, 7, 5));
    ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
    const bool trusted = count == 5;
    EXPECT_EQ(doc.date(1), trusted ? canonical(2024, 3, 6) : canonical(2024, 3, 7));
    const nlohmann::json marker = doc.marker();
    EXPECT_EQ(marker["trusted"], trusted ? nlohmann::json::array({18000}) : nlohmann::json::array());
    EXPECT_EQ(marker["nowKept"], trusted ? count : 0);
    EXPECT_EQ(marker["shownChanged"], trusted ? 0 : count);
    EXPECT_EQ(marker["eleven"], "undecided");
  }
}

TEST(DatesCorrection, ElevenOClockFollowsNoonOrTheWesternTie) {
  {
    // Noon corroborated: a writer east of UTC, so 11:00 UTC is the next date.
    DatesDocument doc("UTC");
    for (int i = 1; i <= 5; ++i) doc.transaction(i, utc(2024, 3, 7, 12));
    doc.transaction(6, utc(2024, 3, 7, 11));
    ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
    EXPECT_EQ(doc.date(6), canonical(2024, 3, 8));
    EXPECT_EQ(doc.marker()["eleven"], "east");
  }
  {
    // At UTC-11 an 11:00 UTC value is this computer's own midnight of that
    // date: tied to the west.
    DatesDocument doc("Pacific/Pago_Pago");
    doc.transaction(1, utc(2024, 3, 7, 11));
    ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
    EXPECT_EQ(doc.date(1), canonical(2024, 3, 7));
    EXPECT_EQ(doc.marker()["eleven"], "west");
    EXPECT_EQ(doc.marker()["zone"], true);

    // A later run keeps the first run's decision and adds to the counts.
    doc.transaction(2, utc(2024, 3, 9, 11));
    doc.reopen("Pacific/Pago_Pago");
    ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
    EXPECT_EQ(doc.date(2), canonical(2024, 3, 9));
    const nlohmann::json marker = doc.marker();
    EXPECT_EQ(marker["eleven"], "west");
    EXPECT_EQ(marker["rows"], 2);
    EXPECT_EQ(marker["runs"], 2);
  }
}

TEST(DatesCorrection, RewrittenDuplicatesLeaveOneSurvivor) {
  DatesDocument doc("UTC");
  doc.exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  doc.exec("INSERT INTO investments (id, symbol) VALUES (1, 'ACME'), (2, 'OTHER')");
  doc.exec("INSERT INTO categories (id, name) VALUES (1, 'Food')");
  doc.exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price) VALUES "
                          "(10, 1, %1, '1'), (11, 1, %2, '2'), (12, 2, %2, '3')")
               .arg(canonical(2024, 3, 7))
               .arg(utc(2024, 3, 7, 5)));
  doc.exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\") VALUES "
                          "(20, 1, %1, '5'), (21, 1, %2, '6')")
               .arg(utc(2024, 3, 1))
               .arg(canonical(2024, 3, 1)));
  doc.exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate) VALUES "
                          "(30, 1, 2, %1, '0.9'), (31, 1, 2, %2, '0.91')")
               .arg(canonical(2024, 3, 7))
               .arg(utc(2024, 3, 7)));

  ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  // Price 11 was stored earlier than 10 (05:00 against 10:00): 10 survives.
  EXPECT_EQ(doc.value("investment_prices", "id", 11), SqlValue(QStringLiteral("<no row>")));
  EXPECT_EQ(doc.value("investment_prices", "date", 10), SqlValue(canonical(2024, 3, 7)));
  EXPECT_EQ(doc.value("investment_prices", "date", 12), SqlValue(canonical(2024, 3, 7)));
  // Budget months keep the highest id.
  EXPECT_EQ(doc.value("budget_limit_history", "id", 20), SqlValue(QStringLiteral("<no row>")));
  EXPECT_EQ(doc.value("budget_limit_history", "id", 21), SqlValue(qint64{21}));
  // The rate repair soft-deletes one of the two rates of 7 March.
  EXPECT_TRUE(isSqlNull(doc.value("exchange_rates", "deleted_at", 31)));
  EXPECT_FALSE(isSqlNull(doc.value("exchange_rates", "deleted_at", 30)));
  EXPECT_EQ(doc.marker()["dropped"], 3);
  EXPECT_EQ(doc.marker()["rows"], 4);
}

TEST(DatesCorrection, SyncedDocumentsRecordUncertainReadingsWithoutTheZone) {
  for (const bool synced : {false, true}) {
    SCOPED_TRACE(synced);
    DatesDocument doc("Asia/Tokyo");
    if (synced) doc.db->setSetting(QStringLiteral("sync.documentUid"), QStringLiteral("doc-1")).waitForFinished();
    doc.transaction(1, utc(2024, 3, 7, 14, 37, 12));  // a moment: uncertain
    doc.transaction(2, utc(2024, 3, 6, 15));          // midnight at UTC+9: sure
    doc.exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, uid) VALUES "
                            "(3, 1, %1, 1, '1', NULL)")
                 .arg(utc(2024, 3, 8, 1, 2, 3)));  // uncertain, but without a uid
    ASSERT_EQ(doc.correct(), DatesCorrectionResult::corrected);
    EXPECT_EQ(doc.date(1), canonical(2024, 3, 7));  // 23:37 in Tokyo
    EXPECT_EQ(doc.date(2), canonical(2024, 3, 7));
    EXPECT_EQ(doc.date(3), canonical(2024, 3, 8));
    EXPECT_EQ(doc.marker()["zone"], !synced);
    const std::optional<QString> bucket = doc.setting("dates.readings.ab");
    if (!synced) {
      EXPECT_EQ(bucket, std::nullopt);
      EXPECT_EQ(doc.setting("dates.readingsCount"), std::nullopt);
      continue;
    }
    const nlohmann::json expected = {
        {"transactions|ab1|date", {utc(2024, 3, 7, 14, 37, 12), canonical(2024, 3, 7), 0}}};
    ASSERT_TRUE(bucket.has_value());
    EXPECT_EQ(parseJsonOrThrow(bucket->toStdString()), expected);
    EXPECT_EQ(doc.setting("dates.readingsCount"), std::optional<QString>(QStringLiteral("1")));
  }
}

TEST(DatesCorrection, WithoutABackupNothingChanges) {
  struct Case {
    DatesDocument::Backup backup;
    DatesCorrectionResult result;
    std::optional<QString> failure;
  };
  const Case cases[] = {
      {DatesDocument::Backup::none, DatesCorrectionResult::noBackupMethod, std::nullopt},
      {DatesDocument::Backup::no, DatesCorrectionResult::noBackup, std::nullopt},
      {DatesDocument::Backup::throws, DatesCorrectionResult::failed, QStringLiteral("backup: std::runtime_error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    DatesDocument doc("UTC");
    doc.setBackup(c.backup);
    doc.transaction(1, utc(2024, 3, 7, 14, 37, 12));
    EXPECT_EQ(doc.correct(), c.result);
    EXPECT_EQ(doc.db->datesCorrection().lastResult(), std::optional(c.result));
    EXPECT_EQ(doc.db->datesCorrection().lastFailure(), c.failure);
    EXPECT_EQ(doc.date(1), utc(2024, 3, 7, 14, 37, 12));
    EXPECT_EQ(doc.setting("dates.correction"), std::nullopt);
    EXPECT_EQ(doc.setting("dates.opened"), std::optional<QString>(QStringLiteral("1")));
    EXPECT_FALSE(isCleanDatesCorrection(c.result));
  }
}

TEST(DatesCorrection, AFailingTransactionLeavesNothingOfTheRun) {
  DatesDocument doc("UTC");
  doc.db->setSetting(QStringLiteral("sync.documentUid"), QStringLiteral("doc-1")).waitForFinished();
  doc.exec("INSERT INTO investments (id, symbol) VALUES (1, 'ACME')");
  doc.exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price, uid) VALUES "
                          "(10, 1, %1, '1', 'cd10'), (11, 1, %2, '2', 'cd11')")
               .arg(canonical(2024, 3, 7))
               .arg(utc(2024, 3, 7, 14, 37, 12)));
  // The marker is written last, after the rewrite, the readings and the
  // deletion.
  doc.exec("CREATE TRIGGER no_marker BEFORE INSERT ON settings WHEN NEW.key = 'dates.correction' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(doc.correct(), DatesCorrectionResult::failed);
  EXPECT_EQ(doc.db->datesCorrection().lastFailure(), std::optional<QString>(QStringLiteral("correct: pv::DatabaseError")));
  EXPECT_EQ(doc.backups, 1);
  EXPECT_EQ(doc.value("investment_prices", "date", 11), SqlValue(utc(2024, 3, 7, 14, 37, 12)));
  EXPECT_EQ(doc.setting("dates.readingsCount"), std::nullopt);
  EXPECT_EQ(doc.setting("dates.opened"), std::optional<QString>(QStringLiteral("1")));

  // The next open tries again.
  doc.exec("DROP TRIGGER no_marker");
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::corrected);
  EXPECT_EQ(doc.value("investment_prices", "id", 10), SqlValue(QStringLiteral("<no row>")));
}

TEST(DatesCorrection, CallsDuringARunShareIt) {
  DatesDocument doc("UTC");
  doc.transaction(1, utc(2024, 3, 7, 14, 37, 12));
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  doc.db->datesCorrection().setBackupAction([&] {
    ++doc.backups;
    entered.set_value();
    released.wait();
    return true;
  });
  QFuture<DatesCorrectionResult> first = correctDatesAtOpen(*doc.db);
  entered.get_future().wait();
  QFuture<DatesCorrectionResult> second = correctDatesAtOpen(*doc.db);
  release.set_value();
  EXPECT_EQ(first.result(), DatesCorrectionResult::corrected);
  EXPECT_EQ(second.result(), DatesCorrectionResult::corrected);
  EXPECT_EQ(doc.backups, 1);
  // Once it has finished, the next call runs again.
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::nothingToDo);
}

TEST(DatesCorrection, AClosedDatabaseIsLeftAlone) {
  DatesDocument doc("UTC");
  doc.transaction(1, utc(2024, 3, 7, 14, 37, 12));
  doc.db->close().waitForFinished();
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::closed);
  EXPECT_EQ(doc.db->datesCorrection().lastResult(), std::optional(DatesCorrectionResult::closed));
  EXPECT_EQ(doc.backups, 0);

  // Closed while the backup was taken: nothing is rewritten.
  doc.reopen("UTC");
  AppDatabase& db = *doc.db;
  db.datesCorrection().setBackupAction([&db] {
    (void)db.close();
    return true;
  });
  EXPECT_EQ(doc.correct(), DatesCorrectionResult::closed);
  doc.reopen("UTC");
  EXPECT_EQ(doc.date(1), utc(2024, 3, 7, 14, 37, 12));
  EXPECT_EQ(doc.setting("dates.correction"), std::nullopt);
}

TEST(DatesCorrection, NeverConnectedToSyncLooksForAnyTrace) {
  const char* traces[] = {
      nullptr,
      "INSERT INTO settings (key, value) VALUES ('sync.cursor.transactions', '5')",
      "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
      "VALUES ('r', 'Account', 1, '{}', 'key', 1)",
      "INSERT INTO pending_changes (record_uid, record_type, updated_at) VALUES ('r', 'Account', 1)",
      "INSERT INTO settings (key, value) VALUES ('syncx', '1'), ('sync/', '1'), ('dates.opened', '1')",
  };
  for (const char* trace : traces) {
    SCOPED_TRACE(trace ? trace : "none");
    DatesDocument doc("UTC");
    if (trace) doc.exec(trace);
    const bool never = doc.db->run<bool>([](Connection& c) { return documentNeverConnectedToSync(c); }).result();
    EXPECT_EQ(never, trace == nullptr || QByteArray(trace).contains("syncx"));
  }
}

TEST(DatesCorrection, SimpleFinAccountIdsTakeTheIntegerValues) {
  const std::pair<const char*, std::set<qint64>> cases[] = {
      {nullptr, {}},
      {"", {}},
      {"not json", {}},
      {"[1, 2]", {}},
      {"{\"a\": 4, \"b\": \"5\", \"c\": 6.5, \"d\": 7, \"e\": null}", {4, 7}},
  };
  DatesDocument doc("UTC");
  for (const auto& [text, ids] : cases) {
    SCOPED_TRACE(text ? text : "absent");
    const QString key = QStringLiteral("bankfeed.simplefin.accountMap");
    if (text) {
      doc.db->setSetting(key, QString::fromUtf8(text)).waitForFinished();
    } else {
      doc.db->clearSetting(key).waitForFinished();
    }
    AppDatabase& db = *doc.db;
    EXPECT_EQ(db.run<std::set<qint64>>([&db](Connection& c) { return simpleFinAccountIds(db, c); }).result(), ids);
  }
}

TEST(DatesCorrection, TrustedTimesAreTheNumbersOfAList) {
  const std::pair<std::optional<QString>, std::set<qint64>> cases[] = {
      {std::nullopt, {}},
      {QStringLiteral(""), {}},
      {QStringLiteral("[18000, 3600.0, \"x\", 900.9, null]"), {18000, 3600, 900}},
      {QStringLiteral("{}"), {}},
      {QStringLiteral("[1,"), {}},
  };
  for (const auto& [text, times] : cases) {
    SCOPED_TRACE(text.value_or(QStringLiteral("none")).toStdString());
    EXPECT_EQ(parseTrustedTimes(text), times);
  }
}

TEST(DatesCorrectionMarker, WritesItsKeysInOrder) {
  DatesCorrectionMarker marker;
  marker.eleven = ElevenDecision::east;
  marker.rows = 3;
  marker.notTold = 1;
  marker.shownChanged = 2;
  marker.dropped = 1;
  marker.runs = 1;
  marker.at = QStringLiteral("2024-03-31T10:15:30.000Z");
  marker.zone = true;
  marker.trusted = {18000, 43200};
  marker.nowKept = 2;
  EXPECT_EQ(dumpJson(marker.toJson()),
            "{\"v\":1,\"eleven\":\"east\",\"rows\":3,\"notTold\":1,\"shownChanged\":2,\"dropped\":1,\"runs\":1,"
            "\"at\":\"2024-03-31T10:15:30.000Z\",\"zone\":true,\"trusted\":[18000,43200],\"nowKept\":2}");
  EXPECT_EQ(DatesCorrectionMarker::parse(QString::fromStdString(dumpJson(marker.toJson()))), marker);
}

TEST(DatesCorrectionMarker, ParsesLeniently) {
  struct Case {
    const char* text;  // nullptr: absent
    bool readable;
    qint64 rows;
    qint64 runs;
    ElevenDecision eleven;
    const char* at;
    bool zone;
    std::vector<qint64> trusted;
  };
  const Case cases[] = {
      {nullptr, false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"", false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"[1]", false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"{oops", false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"{\"rows\": \"3\"}", false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"{\"rows\": null}", false, 0, 0, ElevenDecision::undecided, "", false, {}},
      {"{\"rows\": 3}", true, 3, 0, ElevenDecision::undecided, "", false, {}},
      {"{\"rows\": 3.9, \"runs\": 2, \"eleven\": \"west\", \"at\": 5, \"zone\": 1, \"trusted\": [1, \"x\", 2.5]}",
       true, 3, 2, ElevenDecision::west, "5", false, {1, 2}},
      {"{\"eleven\": \"north\", \"zone\": true, \"trusted\": 7}", true, 0, 0, ElevenDecision::undecided, "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "absent");
    const std::optional<DatesCorrectionMarker> marker =
        DatesCorrectionMarker::parse(c.text ? std::optional(QString::fromUtf8(c.text)) : std::nullopt);
    ASSERT_EQ(marker.has_value(), c.readable);
    if (!marker) continue;
    EXPECT_EQ(marker->rows, c.rows);
    EXPECT_EQ(marker->runs, c.runs);
    EXPECT_EQ(marker->eleven, c.eleven);
    EXPECT_EQ(marker->at, QString::fromUtf8(c.at));
    EXPECT_EQ(marker->zone, c.zone);
    EXPECT_EQ(marker->trusted, c.trusted);
  }
}

}  // namespace
}  // namespace pv
