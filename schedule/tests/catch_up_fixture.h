// A plain document on a temporary file for the catch-up and hold tests: one
// portfolio with the accounts Cash (1), Savings (2) and Euro (3, in EUR),
// raw seeding helpers, schedule rows and a wait for futures that keeps the
// event loop turning. The time zone is chosen per fixture.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFuture>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"

namespace pv::testing {

// The finished future, the event loop turned until then (at most 30 s).
template <class T>
QFuture<T> waitFor(QFuture<T> future) {
  QDeadlineTimer deadline(30'000);
  while (!future.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(future.isFinished()) << "the future did not finish";
  return future;
}

class CatchUpDocument {
 public:
  explicit CatchUpDocument(const char* zone = "UTC") : localZone_(zone), tables_(zone) {
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name) VALUES (2, 'EUR', 'Euro')");
    exec("INSERT INTO accounts (id, name, uid, updated_at, currency_id) VALUES (1, 'Cash', 'a1', 1, NULL), "
         "(2, 'Savings', 'a2', 1, NULL), (3, 'Euro', 'a3', 1, 2)");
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
    return db->run<std::optional<qint64>>([sql, arguments](Connection& c) -> std::optional<qint64> {
        Statement statement = c.prepare(sql);
        statement.bindAll(arguments);
        if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
        return statement.row().integer(0);
      }).result();
  }

  qint64 count(const char* table) {
    return integer(QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(table)).value_or(-1);
  }

  // An automatic monthly withdrawal of 100 from Cash, due on `next`.
  static ScheduledTransactionsCompanion monthly(const char* uid, const char* anchor, const char* next) {
    ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
        1, code(TransactionType::withdrawal), dec("100"), code(FrequencyType::oneMonth), day(anchor), day(next));
    row.portfolioId = qint64{1};
    row.automatic = true;
    row.uid = uid == nullptr ? std::optional<QString>() : std::optional<QString>(QString::fromLatin1(uid));
    return row;
  }

  qint64 add(const ScheduledTransactionsCompanion& row) { return addScheduledTransaction(*db, row).result(); }
  ScheduledTransaction schedule(qint64 id) { return getScheduledTransaction(*db, id).result(); }

 private:
  ScopedLocalZone localZone_;

 protected:
  FakeClock stampClock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
  QTemporaryDir folder;
  NoBackups backups;
  NoScrub scrub;
  TestDatabase tables_;

 public:
  std::shared_ptr<AppDatabase> db = std::shared_ptr<AppDatabase>(AppDatabase::forFile(
      QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
      DatabaseServices{stampClock, backups, scrub, tables_.clientDefaults(), tables_.computerClock()}));
};

}  // namespace pv::testing
