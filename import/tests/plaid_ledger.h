// A temporary document with two linked ledger accounts, Checking (1) and
// Savings (2), and builders of aggregator transactions.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <ostream>
#include <memory>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/schema/converters.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "import/feeds/aggregator/plaid_import_service.h"
#include "import/feeds/aggregator/plaid_transaction.h"

namespace pv {

inline void PrintTo(const PlaidApplyReport& r, std::ostream* out) {
  *out << "added " << r.added << ", skipped " << r.skipped << ", matched " << r.matched << ", restated " << r.restated
       << ", modified " << r.modified << ", removed " << r.removed << ", keptConfirmed " << r.keptConfirmed
       << ", keptEdited " << r.keptEdited << ", revived " << r.revived << ", warnings "
       << r.warnings.join(u'|').toStdString();
}

}  // namespace pv

namespace pv::testsupport {

inline PlaidTxn plaidTxn(const QString& id, const char* amount, const QString& payee = QStringLiteral("Shop"),
                         const QString& account = QStringLiteral("acc-1"),
                         std::optional<QString> pending = std::nullopt, QDate date = QDate(2026, 3, 10)) {
  PlaidTxn txn;
  txn.transactionId = id;
  txn.pendingTransactionId = std::move(pending);
  txn.accountId = account;
  txn.info.date = date;
  txn.info.payee = payee;
  txn.info.amount = Decimal::parse(std::string_view(amount)).value();
  txn.info.fitId = id;
  return txn;
}

template <class T>
T awaitedValue(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }, 60000));
  return future.result();
}

template <class T>
std::string failureTextOf(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }, 60000));
  const std::exception_ptr failure = failureOf(future);
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

class PlaidLedger {
 public:
  PlaidLedger() {
    ensureApplication();
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid) VALUES (1, 'Checking', 'a1'), (2, 'Savings', 'a2')"));
    exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('document.uid', 'doc-own')"));
  }

  void exec(const QString& sql) const { testing::execute(*db, sql); }
  [[nodiscard]] QStringList rows(const QString& sql) const { return testing::describedRows(*db, sql); }
  [[nodiscard]] qint64 count(const QString& sql) const { return testing::integerOf(*db, sql); }
  [[nodiscard]] static qint64 day(QDate date) { return CalendarDayConverter::toSql(date); }

  // A stored row of the account carrying a Plaid id, with its payee.
  void store(qint64 id, qint64 account, const QString& plaidId, int state, const char* amount = "40",
             const QString& uid = {}, bool deleted = false, const QString& payee = QStringLiteral("Kept Payee")) const {
    exec(QStringLiteral("INSERT OR IGNORE INTO payees (name, uid) VALUES ('%1', 'y-%1')").arg(payee));
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, "
                        "plaid_transaction_id, uid, updated_at, deleted_at) VALUES (%1, %2, %3, 2, %4, '%5', "
                        "(SELECT id FROM payees WHERE name = '%6'), %7, '%8', 100, %9)")
             .arg(id)
             .arg(account)
             .arg(day(QDate(2026, 3, 1)))
             .arg(state)
             .arg(QLatin1String(amount))
             .arg(payee)
             .arg(plaidId.isEmpty() ? QStringLiteral("NULL") : u'\'' + plaidId + u'\'')
             .arg(uid.isEmpty() ? QStringLiteral("t%1").arg(id) : uid)
             .arg(deleted ? QStringLiteral("50") : QStringLiteral("NULL")));
  }

  // Account, state, amount, payee, comment, Plaid id and whether deleted of
  // every row, by id.
  [[nodiscard]] QStringList ledger() const {
    return rows(QStringLiteral(
        "SELECT t.account_id, t.state, t.amount, p.name, t.comment, t.plaid_transaction_id, t.deleted_at IS NOT NULL "
        "FROM transactions t LEFT JOIN payees p ON p.id = t.payee_id ORDER BY t.id"));
  }

  testing::DatabaseFixture fixture;
  std::shared_ptr<AppDatabase> db{AppDatabase::forFile(fixture.file(QStringLiteral("doc.pvdb")), fixture.services())};
};

}  // namespace pv::testsupport
