// What a benchmark's document needs of the rest of the application: no
// backups, no import-stash scrub, a fake clock, the system's client defaults
// and UTC calendar rules.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QTemporaryDir>
#include <QTimeZone>

#include <exception>
#include <memory>
#include <optional>

#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/import_stash_scrub.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/testing/quiet_services.h"

namespace pv::bench {

using testing::NoBackups;
using testing::NoScrub;

struct BenchServices {
  explicit BenchServices(const QTimeZone& calendarZone = QTimeZone("UTC")) : zone(calendarZone) {}
  FakeClock clock;
  NoBackups backups;
  NoScrub scrub;
  SystemClientDefaults defaults;
  ZoneComputerClock zone;
  DatabaseServices get() { return {clock, backups, scrub, defaults, zone}; }
};

[[nodiscard]] inline QByteArray benchKey() { return QByteArray(32, '\x5a'); }

// A plain document, or one encrypted with benchKey().
[[nodiscard]] inline std::unique_ptr<AppDatabase> openBenchDocument(const QString& path, bool encrypted,
                                                                    BenchServices& services) {
  return encrypted ? AppDatabase::forEncryptedFile(path, benchKey(), services.get())
                   : AppDatabase::forFile(path, services.get());
}

// An existing plain document opened for a benchmark, closed with the object.
struct OpenedBenchDocument {
  explicit OpenedBenchDocument(const QString& path) : db(openBenchDocument(path, false, services)) {}
  ~OpenedBenchDocument() { db->close().waitForFinished(); }
  OpenedBenchDocument(const OpenedBenchDocument&) = delete;
  OpenedBenchDocument& operator=(const OpenedBenchDocument&) = delete;

  BenchServices services;
  std::shared_ptr<AppDatabase> db;
};

// A fresh document named `fileName` in a temporary folder, with the accounts
// 1 "Cash" and 2 "Bank"; closed and removed with the object.
struct FreshTwoAccountDocument {
  FreshTwoAccountDocument(const QString& fileName, bool encrypted) {
    db = openBenchDocument(QDir(folder.path()).filePath(fileName), encrypted, services);
    db->run<void>([](Connection& c) {
        c.execute("INSERT INTO accounts (id, name) VALUES (1, 'Cash'), (2, 'Bank');");
      }).waitForFinished();
  }
  ~FreshTwoAccountDocument() { db->close().waitForFinished(); }
  FreshTwoAccountDocument(const FreshTwoAccountDocument&) = delete;
  FreshTwoAccountDocument& operator=(const FreshTwoAccountDocument&) = delete;

  QTemporaryDir folder;
  BenchServices services;
  std::unique_ptr<AppDatabase> db;
};

// Runs `body` in a transaction of `db` that is rolled back, so that every
// round meets the same document; the seconds the body took.
template <class Body>
[[nodiscard]] double timedRolledBackRound(AppDatabase& db, Body body) {
  struct RollBack : std::exception {};
  double seconds = 0;
  QFuture<void> round = db.transaction<void>([&](TransactionContext& tx) {
    QElapsedTimer timer;
    timer.start();
    body(tx);
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    throw RollBack();
  });
  try {
    round.waitForFinished();
  } catch (const RollBack&) {
  }
  return seconds;
}

// The account with the most live transactions, one of its transactions and
// how many it has.
struct LargestAccount {
  qint64 account = 0;
  qint64 transaction = 0;
  qint64 rows = 0;
};

[[nodiscard]] inline LargestAccount largestAccountOf(AppDatabase& db) {
  return db.run<LargestAccount>([](Connection& c) {
      Statement select = c.prepare(
          "SELECT account_id, max(id), count(*) FROM transactions WHERE deleted_at IS NULL "
          "GROUP BY account_id ORDER BY count(*) DESC LIMIT 1");
      (void)select.step();
      return LargestAccount{select.row().integer(0), select.row().integer(1), select.row().integer(2)};
    }).result();
}

// Sets the transaction's amount to 10 and `cents` hundredths (a hundred more
// carry into the units), told as a change of the transactions.
[[nodiscard]] inline QFuture<int> writeAmount(AppDatabase& db, qint64 transactionId, qint64 cents) {
  return db.transaction<int>([transactionId, cents](TransactionContext& tx) {
    Statement update = tx.connection().prepare("UPDATE transactions SET amount = ?1 WHERE id = ?2");
    update.bind(1, SqlValue(QStringLiteral("%1.%2").arg(10 + cents / 100).arg(cents % 100, 2, 10, QChar(u'0'))));
    update.bind(2, SqlValue(transactionId));
    update.run();
    tx.connection().noteWritten(QStringLiteral("transactions"));
    return 0;
  });
}

}  // namespace pv::bench
