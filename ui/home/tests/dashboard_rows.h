// Accounts and transactions as the dashboard's figures read them, for the
// figures' tests.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/tables/accounts_table.h"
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

}  // namespace pv::testsupport
