// A fixture for the stamped writes: a document on a temporary file whose
// clock stands at 1000.7 s, one portfolio and one account to hang
// transactions on, raw seeding helpers and a record of the tables each
// commit told about.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/stored_moment.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database_doubles.h"

namespace pv::testing {

class StampedDocument : public ::testing::Test {
 protected:
  StampedDocument() {
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1)");
    listening_ = db->listenToTablesChanged([this](const std::set<QString>& written) {
      const std::lock_guard lock(toldMutex_);
      told_.push_back(written);
    });
  }

  void exec(const QString& sql, std::vector<SqlValue> arguments = {}) {
    db->run<void>([sql, arguments](Connection& c) {
        Statement statement = c.prepare(sql);
        statement.bindAll(arguments);
        statement.run();
      }).waitForFinished();
  }

  // The single value of a query; none for NULL or no row.
  std::optional<qint64> integer(const QString& sql, std::vector<SqlValue> arguments = {}) {
    return single<qint64>(sql, std::move(arguments), [](const ResultRow& row) { return row.integer(0); });
  }

  // The single text of a query; none for NULL or no row.
  std::optional<QString> text(const QString& sql, std::vector<SqlValue> arguments = {}) {
    return single<QString>(sql, std::move(arguments), [](const ResultRow& row) { return row.text(0); });
  }

  template <class T, class Read>
  std::optional<T> single(const QString& sql, std::vector<SqlValue> arguments, Read read) {
    return db->run<std::optional<T>>([sql, arguments, read](Connection& c) -> std::optional<T> {
        Statement statement = c.prepare(sql);
        statement.bindAll(arguments);
        if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
        return read(statement.row());
      }).result();
  }

  static SqlValue nullable(std::optional<qint64> value) { return value ? SqlValue(*value) : SqlValue(SqlNull{}); }

  // A transaction row; an empty uid is stored as NULL.
  void addTransaction(qint64 id, const QString& uid, std::optional<qint64> updatedAt,
                      std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at, deleted_at) "
                        "VALUES (?, 1, 0, 0, '1', ?, ?, ?)"),
         {id, uid.isEmpty() ? SqlValue(SqlNull{}) : SqlValue(uid), nullable(updatedAt), nullable(deletedAt)});
  }

  std::optional<qint64> updatedAtOfTransaction(qint64 id) {
    return integer(QStringLiteral("SELECT updated_at FROM transactions WHERE id = ?"), {id});
  }

  // The table sets told since the last call.
  std::vector<std::set<QString>> takeTold() {
    const std::lock_guard lock(toldMutex_);
    return std::exchange(told_, {});
  }

  static qint64 secs(const QDateTime& stamp) { return stamp.toMSecsSinceEpoch() / 1000; }
  static qint64 secs(pv::StoredMoment stamp) { return stamp.seconds(); }


 private:
  // Declared before the database, so they outlive it.
  std::mutex toldMutex_;
  std::vector<std::set<QString>> told_;

 protected:
  FakeClock clock{QDateTime::fromMSecsSinceEpoch(1000700, Qt::UTC)};
  QTemporaryDir folder;
  RecordingBackupService backups;
  RecordingStashScrub scrub;
  TestDatabase tables;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(
      QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
      DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  TablesChangedSubscription listening_;
};

}  // namespace pv::testing
