// A document for the schedule save's tests: a temporary file in a chosen
// time zone with one portfolio, four accounts (Cash and Savings in USD,
// Euro in EUR, Card in USD with a negative opening balance), a payee and a
// category, raw statements, the rows that a refused save must leave alone
// and the document's own checks.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/sql_value.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"

namespace pv::testing {

class ScheduleSaveDocument {
 public:
  explicit ScheduleSaveDocument(const QByteArray& zone = "UTC") : tables_(zone) {
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, decimal_places) VALUES (1, 'USD', 'Dollar', 2), "
         "(2, 'EUR', 'Euro', 2)");
    exec("INSERT INTO accounts (id, name, currency_id, initial_balance, uid, updated_at) VALUES "
         "(1, 'Cash', 1, '250', 'a1', 1), (2, 'Savings', 1, '0', 'a2', 1), (3, 'Euro', 2, '0', 'a3', 1), "
         "(4, 'Card', 1, '-40', 'a4', 1)");
    exec("INSERT INTO payees (id, name, uid, updated_at) VALUES (1, 'Landlord', 'y1', 1)");
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Rent', 'k1', 1), (2, 'Food', 'k2', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (7, 'home', 'g7', 1), (3, 'bills', 'g3', 1)");
  }

  [[nodiscard]] AppDatabase& db() { return *db_; }

  void exec(const QString& sql) { execute(*db_, sql); }
  void exec(const char* sql) { execute(*db_, QString::fromUtf8(sql)); }

  [[nodiscard]] QStringList rows(const QString& sql) { return describedRows(*db_, sql); }

  // Every row of the tables a save writes.
  [[nodiscard]] QStringList snapshot() {
    QStringList all;
    for (const char* table : {"scheduled_transactions", "payees", "categories", "pending_changes"}) {
      all << QString::fromLatin1(table);
      all << rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
    }
    return all;
  }

  [[nodiscard]] qint64 count(const char* table) {
    return integerOf(*db_, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
  }

 private:
  FakeClock clock_{QDateTime::fromMSecsSinceEpoch(1000700, Qt::UTC)};
  QTemporaryDir folder_;
  RecordingBackupService backups_;
  RecordingStashScrub scrub_;
  TestDatabase tables_;
  std::unique_ptr<AppDatabase> db_ = AppDatabase::forFile(
      QDir(folder_.path()).filePath(QStringLiteral("schedules.pvdb")),
      DatabaseServices{clock_, backups_, scrub_, tables_.clientDefaults(), tables_.computerClock()});
};

}  // namespace pv::testing
