// A document on a temporary file with the parents of the natural-key tables
// and helpers that write and read their rows with plain statements, so the
// fixture itself stamps nothing and notifies nothing.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/calendar_day.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database_doubles.h"

namespace pv::testing {

// "000…0n" in 32 lowercase hex digits: an opaque uid.
inline QString opaqueUid(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

inline qint64 storedDay(int year, int month, int day) { return storedSecondsOfCalendarDay(year, month, day); }

// Optional integer or text as an SQL literal.
inline QString sqlLiteral(std::optional<qint64> value) {
  return value.has_value() ? QString::number(*value) : QStringLiteral("NULL");
}
inline QString sqlLiteral(const std::optional<QString>& value) {
  return value.has_value() ? QStringLiteral("'%1'").arg(*value) : QStringLiteral("NULL");
}

class NaturalKeyDocument : public ::testing::Test {
 protected:
  NaturalKeyDocument() {
    listening_ = db->listenToTablesChanged([this](const std::set<QString>& tables) {
      const std::lock_guard lock(noticesMutex_);
      notices_.insert(tables.begin(), tables.end());
    });
    exec(
        "INSERT OR REPLACE INTO portfolios (id, name) VALUES (1, 'Main');"
        "INSERT INTO investments (id, symbol, uid) VALUES (1, 'ACME', '" +
        opaqueUid(0x101) +
        "'), (2, 'LOUD', '0000000000000000000000000000ABCD');"
        "INSERT INTO categories (id, name, uid) VALUES (1, 'Food', '" +
        opaqueUid(0x201) +
        "');"
        "INSERT INTO currencies (id, code, name, uid) VALUES (1, 'USD', 'Dollar', NULL), (2, 'EUR', 'Euro', NULL);"
        "INSERT INTO accounts (id, name, uid) VALUES (1, 'Checking', '" +
        opaqueUid(0x301) + "');");
    (void)takeNotices();
  }
  // The listener writes into members that go before the database does.
  ~NaturalKeyDocument() override { listening_.stop(); }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  qint64 integer(const QString& sql) {
    return db
        ->run<qint64>([sql](Connection& c) {
          Statement s = c.prepare(sql);
          return s.step() && !s.row().isNull(0) ? s.row().integer(0) : qint64{-1};
        })
        .result();
  }
  std::optional<QString> text(const QString& sql) {
    return db
        ->run<std::optional<QString>>([sql](Connection& c) -> std::optional<QString> {
          Statement s = c.prepare(sql);
          if (!s.step() || s.row().isNull(0)) return std::nullopt;
          return s.row().text(0);
        })
        .result();
  }
  std::optional<QString> uidOf(const char* table, qint64 id) {
    return text(QStringLiteral("SELECT uid FROM %1 WHERE id = %2").arg(QLatin1String(table)).arg(id));
  }
  std::optional<QString> setting(const QString& key) { return db->getSetting(key).result(); }

  struct Row {
    qint64 id;
    qint64 parent;  // investment, category, account or from-currency id
    qint64 day;     // stored seconds
    std::optional<QString> uid;
    std::optional<qint64> updatedAt;
    std::optional<qint64> deletedAt = std::nullopt;
    qint64 second = 2;            // to-currency id of a rate
    const char* balance = "100";  // ending balance of a reconciliation
  };
  void price(const Row& r) {
    exec(QStringLiteral("INSERT INTO investment_prices (id, investment_id, date, price, uid, updated_at, deleted_at) "
                        "VALUES (%1, %2, %3, '1', %4, %5, %6)")
             .arg(r.id)
             .arg(r.parent)
             .arg(r.day)
             .arg(sqlLiteral(r.uid), sqlLiteral(r.updatedAt), sqlLiteral(r.deletedAt)));
  }
  void budget(const Row& r) {
    exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at, "
                        "deleted_at) VALUES (%1, %2, %3, '50', %4, %5, %6)")
             .arg(r.id)
             .arg(r.parent)
             .arg(r.day)
             .arg(sqlLiteral(r.uid), sqlLiteral(r.updatedAt), sqlLiteral(r.deletedAt)));
  }
  void rate(const Row& r) {
    exec(QStringLiteral("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, "
                        "updated_at, deleted_at) VALUES (%1, %2, %3, %4, '1.1', %5, %6, %7)")
             .arg(r.id)
             .arg(r.parent)
             .arg(r.second)
             .arg(r.day)
             .arg(sqlLiteral(r.uid), sqlLiteral(r.updatedAt), sqlLiteral(r.deletedAt)));
  }
  void reconciliation(const Row& r) {
    exec(QStringLiteral("INSERT INTO reconciliations (id, account_id, date, ending_balance, uid, updated_at, "
                        "deleted_at) VALUES (%1, %2, %3, '%4', %5, %6, %7)")
             .arg(r.id)
             .arg(r.parent)
             .arg(r.day)
             .arg(QLatin1String(r.balance))
             .arg(sqlLiteral(r.uid), sqlLiteral(r.updatedAt), sqlLiteral(r.deletedAt)));
  }

  // The tables committed writes told of since the last take.
  std::set<QString> takeNotices() {
    const std::lock_guard lock(noticesMutex_);
    return std::exchange(notices_, {});
  }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
  TablesChangedSubscription listening_;

 private:
  std::mutex noticesMutex_;
  std::set<QString> notices_;
};

}  // namespace pv::testing
