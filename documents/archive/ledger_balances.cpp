#include "documents/archive/ledger_balances.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/enums.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/ledger_codes.h"
#include "database/schema/transaction_side.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

// A row is the account's when it is written in it, or when it is a transfer
// that arrives in it; a stray transfer account on another kind of row is not.
bool belongsTo(const Transaction& row, qint64 accountId) {
  if (row.accountId == accountId) return true;
  return row.transferAccountId == accountId && transactionTypeOfCode(row.type) == TransactionType::transfer;
}

}  // namespace

AccountRegister::~AccountRegister() = default;
OpeningBalances::~OpeningBalances() = default;

std::vector<Transaction> SideRegister::incomingSplitTransfers(const std::vector<TransactionSplit>& splits,
                                                              const std::map<qint64, Transaction>& parents,
                                                              qint64 accountId) const {
  std::vector<Transaction> rows;
  for (const TransactionSplit& split : splits) {
    if (split.transferAccountId != accountId) continue;
    const auto parent = parents.find(split.transactionId);
    if (parent == parents.end() || parent->second.accountId == accountId) continue;
    Transaction row;
    row.id = -split.id;
    row.accountId = parent->second.accountId;
    row.date = parent->second.date;
    row.updatedAt = parent->second.updatedAt;
    row.type = code(TransactionType::transfer);
    row.amount = split.amount;
    row.comment = split.comment;
    row.transferAccountId = accountId;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Decimal> SideRegister::runningBalances(const Decimal& opening, std::vector<Transaction> rows,
                                                   qint64 accountId) const {
  std::erase_if(rows, [accountId](const Transaction& row) { return !belongsTo(row, accountId); });
  std::sort(rows.begin(), rows.end(), [](const Transaction& a, const Transaction& b) {
    return std::tie(a.date, a.id) < std::tie(b.date, b.id);
  });
  std::vector<Decimal> balances;
  balances.reserve(rows.size());
  Decimal running = opening;
  for (const Transaction& row : rows) {
    const TransactionSide side = transactionSide(row, accountId);
    if (side.direction == MoneyDirection::arrives) {
      running += side.amount;
    } else {
      running -= side.amount;
    }
    balances.push_back(running);
  }
  return balances;
}

Decimal RegisterOpeningBalances::computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                       QDate day) const {
  Connection& connection = tx.connection();
  Decimal initial;
  {
    Statement account = connection.prepare(QStringView(u"SELECT * FROM \"accounts\" WHERE \"id\" = ?"));
    account.bind(1, SqlValue(accountId));
    if (account.step()) initial = db.accounts().map(account.row()).initialBalance;
  }
  std::vector<Transaction> rows;
  {
    Statement own = connection.prepare(QStringView(
        u"SELECT * FROM \"transactions\" WHERE \"deleted_at\" IS NULL AND (\"account_id\" = ?1 OR "
        u"\"transfer_account_id\" = ?1)"));
    own.bind(1, SqlValue(accountId));
    while (own.step()) {
      Transaction row = db.transactions().map(own.row());
      if (row.date < day) rows.push_back(std::move(row));
    }
  }
  std::vector<TransactionSplit> splits;
  std::map<qint64, Transaction> parents;
  {
    Statement lines = connection.prepare(QStringView(
        u"SELECT s.* FROM \"transaction_splits\" s JOIN \"transactions\" t ON t.\"id\" = s.\"transaction_id\" "
        u"WHERE t.\"deleted_at\" IS NULL AND s.\"transfer_account_id\" = ? AND t.\"account_id\" <> s.\"transfer_account_id\""));
    lines.bind(1, SqlValue(accountId));
    while (lines.step()) splits.push_back(db.transactionSplits().map(lines.row()));
  }
  if (!splits.empty()) {
    Statement parent = connection.prepare(QStringView(u"SELECT * FROM \"transactions\" WHERE \"id\" = ?"));
    for (const TransactionSplit& split : splits) {
      if (parents.contains(split.transactionId)) continue;
      parent.reset();
      parent.bind(1, SqlValue(split.transactionId));
      if (parent.step()) parents.emplace(split.transactionId, db.transactions().map(parent.row()));
    }
  }
  for (Transaction& incoming : register_->incomingSplitTransfers(splits, parents, accountId)) {
    if (incoming.date < day) rows.push_back(std::move(incoming));
  }
  if (rows.empty()) return initial;
  const std::vector<Decimal> balances = register_->runningBalances(initial, std::move(rows), accountId);
  return balances.empty() ? initial : balances.back();
}

LedgerBalances interimLedgerBalances() {
  auto accountRegister = std::make_shared<const SideRegister>();
  return LedgerBalances{accountRegister, std::make_shared<const RegisterOpeningBalances>(accountRegister)};
}

}  // namespace pv
