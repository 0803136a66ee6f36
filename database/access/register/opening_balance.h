// An account's balance at the start of a calendar day: its initial balance
// carried through its live transactions and the live split lines that
// transfer into it from other accounts, dated on earlier days, as the
// register's running balance shows it. Reads `accounts`, `transactions` and
// `transaction_splits`; writes nothing. Amounts are exact decimals. The
// context forms run on the worker in the caller's transaction; an account
// id without a row throws ArgumentValueError naming "accountId".
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Transaction;

[[nodiscard]] Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId, QDate day);
[[nodiscard]] QFuture<Decimal> computeOpeningBalance(AppDatabase& db, qint64 accountId, QDate day);

// The balance of each account at the start of each day, in the order of
// `days`, from one read of the ledger.
[[nodiscard]] std::map<qint64, std::vector<Decimal>> computeOpeningBalances(AppDatabase& db, TransactionContext& tx,
                                                                           const std::set<qint64>& accountIds,
                                                                           const std::vector<QDate>& days);

// What one row adds to the account's running balance (deposit minus
// withdrawal); none when the row is not the account's: written in another
// account and not a transfer into this one. Pure.
[[nodiscard]] std::optional<Decimal> openingLineNet(const Transaction& row, qint64 accountId);

}  // namespace pv
