#include "documents/archive/ledger_balances.h"

#include <algorithm>
#include <utility>

#include "database/access/register/opening_balance.h"
#include "database/access/register/register_rows.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

// A row is the account's when it is written in it, or when it is a transfer
// that arrives in it.
bool belongsTo(const Transaction& row, qint64 accountId) { return openingLineNet(row, accountId).has_value(); }

}  // namespace

AccountRegister::~AccountRegister() = default;
OpeningBalances::~OpeningBalances() = default;

std::vector<Transaction> LedgerRegister::incomingSplitTransfers(const std::vector<TransactionSplit>& splits,
                                                                const std::map<qint64, Transaction>& parents,
                                                                qint64 accountId) const {
  return pv::incomingSplitTransfers(splits, parents, accountId);
}

std::vector<Decimal> LedgerRegister::runningBalances(const Decimal& opening, std::vector<Transaction> rows,
                                                     qint64 accountId) const {
  std::erase_if(rows, [accountId](const Transaction& row) { return !belongsTo(row, accountId); });
  const RegisterData data = buildRegister(opening, rows, accountId);
  std::vector<Decimal> balances;
  balances.reserve(data.rows->size());
  for (const RegisterRow& row : *data.rows) balances.push_back(row.balance);
  return balances;
}

std::optional<Decimal> LedgerRegister::lineNet(const Transaction& row, qint64 accountId) const {
  return openingLineNet(row, accountId);
}

std::optional<Decimal> AccountRegister::lineNet(const Transaction& row, qint64 accountId) const {
  const std::vector<Decimal> running = runningBalances(Decimal(), {row}, accountId);
  if (running.empty()) return std::nullopt;
  return running.back();
}

std::vector<Decimal> OpeningBalances::computeOpeningBalances(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                            const std::vector<QDate>& days) const {
  std::vector<Decimal> balances;
  balances.reserve(days.size());
  for (const QDate day : days) balances.push_back(computeOpeningBalance(db, tx, accountId, day));
  return balances;
}

std::map<qint64, std::vector<Decimal>> OpeningBalances::computeOpeningBalancesOf(AppDatabase& db,
                                                                                 TransactionContext& tx,
                                                                                 const std::set<qint64>& accountIds,
                                                                                 const std::vector<QDate>& days) const {
  std::map<qint64, std::vector<Decimal>> balances;
  for (const qint64 accountId : accountIds) balances.emplace(accountId, computeOpeningBalances(db, tx, accountId, days));
  return balances;
}

Decimal RegisterOpeningBalances::computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                       QDate day) const {
  return pv::computeOpeningBalance(db, tx, accountId, day);
}

std::vector<Decimal> RegisterOpeningBalances::computeOpeningBalances(AppDatabase& db, TransactionContext& tx,
                                                                     qint64 accountId,
                                                                     const std::vector<QDate>& days) const {
  return computeOpeningBalancesOf(db, tx, {accountId}, days).at(accountId);
}

std::map<qint64, std::vector<Decimal>> RegisterOpeningBalances::computeOpeningBalancesOf(
    AppDatabase& db, TransactionContext& tx, const std::set<qint64>& accountIds,
    const std::vector<QDate>& days) const {
  return pv::computeOpeningBalances(db, tx, accountIds, days);
}

LedgerBalances interimLedgerBalances() {
  auto accountRegister = std::make_shared<const LedgerRegister>();
  return LedgerBalances{accountRegister, std::make_shared<const RegisterOpeningBalances>()};
}

}  // namespace pv
