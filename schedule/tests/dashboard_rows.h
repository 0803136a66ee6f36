// Accounts, transactions and schedules as the dashboard's figures read
// them, for the figures' tests.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"

namespace pv::testsupport {

inline Account account(qint64 id, std::optional<qint64> currency, const char* opening, qint64 portfolio = 1) {
  Account a;
  a.id = id;
  a.portfolioId = portfolio;
  a.name = QStringLiteral("Account %1").arg(id);
  a.currencyId = currency;
  a.initialBalance = *Decimal::parse(std::string_view(opening));
  return a;
}

inline Transaction transaction(qint64 id, qint64 accountId, QDate date, TransactionType type, const char* amount) {
  Transaction t;
  t.id = id;
  t.accountId = accountId;
  t.date = date;
  t.type = code(type);
  t.amount = *Decimal::parse(std::string_view(amount));
  return t;
}

inline LedgerTransaction ledgerTransaction(qint64 id, qint64 accountId, QDate date, TransactionType type,
                                           const char* amount) {
  return LedgerTransaction::of(transaction(id, accountId, date, type, amount));
}

inline QDateTime utcAt(int y, int m, int d, int h, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// The active portfolio's schedule, next due on `anchor` unless `next` says.
inline ScheduledTransaction schedule(qint64 id, qint64 accountId, TransactionType type, const char* amount,
                                     FrequencyType frequency, QDate anchor, QDate next = {}) {
  ScheduledTransaction s;
  s.id = id;
  s.portfolioId = 1;
  s.accountId = accountId;
  s.type = code(type);
  s.amount = *Decimal::parse(std::string_view(amount));
  s.frequencyCode = code(frequency);
  s.anchorDate = anchor;
  s.nextDate = next.isValid() ? next : anchor;
  return s;
}

inline Account lookAheadAccount(qint64 id, std::optional<qint64> currency) {
  Account a;
  a.id = id;
  a.portfolioId = 1;
  a.name = QStringLiteral("Account %1").arg(id);
  a.currencyId = currency;
  return a;
}

}  // namespace pv::testsupport
