#include "documents/archive/ledger_balances.h"

#include <algorithm>
#include <utility>

#include "database/access/register/register_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/ledger_codes.h"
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

// The columns of a balance, from `first` on: id, account, date, type,
// amount, transfer account, transfer amount.
Transaction balanceRow(const AppDatabase& db, const ResultRow& row, int first = 0) {
  Transaction read;
  read.id = row.integer(first);
  read.accountId = row.integer(first + 1);
  read.date = CalendarDayConverter::fromSql(row.integer(first + 2), db.computerClock());
  read.type = row.integer(first + 3);
  read.amount = DecimalConverter::fromSql(row.utf8(first + 4));
  if (!row.isNull(first + 5)) read.transferAccountId = row.integer(first + 5);
  if (!row.isNull(first + 6)) read.transferAmount = DecimalConverter::fromSql(row.utf8(first + 6));
  return read;
}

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

std::vector<Decimal> OpeningBalances::computeOpeningBalances(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                            const std::vector<QDate>& days) const {
  std::vector<Decimal> balances;
  balances.reserve(days.size());
  for (const QDate day : days) balances.push_back(computeOpeningBalance(db, tx, accountId, day));
  return balances;
}

Decimal RegisterOpeningBalances::computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                       QDate day) const {
  return computeOpeningBalances(db, tx, accountId, {day}).front();
}

std::vector<Decimal> RegisterOpeningBalances::computeOpeningBalances(AppDatabase& db, TransactionContext& tx,
                                                                     qint64 accountId,
                                                                     const std::vector<QDate>& days) const {
  Connection& connection = tx.connection();
  Decimal initial;
  {
    Statement account = connection.prepare(QStringView(u"SELECT * FROM \"accounts\" WHERE \"id\" = ?"));
    account.bind(1, SqlValue(accountId));
    if (account.step()) initial = db.accounts().map(account.row()).initialBalance;
  }
  // Only the columns a balance reads: a whole-row read of every transaction
  // of the account costs several times more.
  std::vector<Transaction> rows;
  std::map<qint64, Transaction> parents;
  {
    Statement own = connection.prepare(QStringView(
        u"SELECT \"id\", \"account_id\", \"date\", \"type\", \"amount\", \"transfer_account_id\", "
        u"\"transfer_amount\" FROM \"transactions\" WHERE \"deleted_at\" IS NULL AND (\"account_id\" = ?1 OR "
        u"\"transfer_account_id\" = ?1)"));
    own.bind(1, SqlValue(accountId));
    while (own.step()) {
      rows.push_back(balanceRow(db, own.row()));
    }
  }
  std::vector<TransactionSplit> splits;
  {
    Statement lines = connection.prepare(QStringView(
        u"SELECT s.\"id\", s.\"transaction_id\", s.\"amount\", t.\"id\", t.\"account_id\", t.\"date\", "
        u"t.\"type\", t.\"amount\", t.\"transfer_account_id\", t.\"transfer_amount\" "
        u"FROM \"transaction_splits\" s JOIN \"transactions\" t ON t.\"id\" = s.\"transaction_id\" "
        u"WHERE t.\"deleted_at\" IS NULL AND s.\"transfer_account_id\" = ? "
        u"AND t.\"account_id\" <> s.\"transfer_account_id\""));
    lines.bind(1, SqlValue(accountId));
    while (lines.step()) {
      const ResultRow row = lines.row();
      TransactionSplit split;
      split.id = row.integer(0);
      split.transactionId = row.integer(1);
      split.transferAccountId = accountId;
      split.amount = DecimalConverter::fromSql(row.utf8(2));
      if (!parents.contains(split.transactionId)) parents.emplace(split.transactionId, balanceRow(db, row, 3));
      splits.push_back(std::move(split));
    }
  }
  for (Transaction& incoming : register_->incomingSplitTransfers(splits, parents, accountId)) {
    rows.push_back(std::move(incoming));
  }
  std::vector<Decimal> balances;
  balances.reserve(days.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    const QDate day = days[i];
    std::vector<Transaction> before;
    if (i + 1 == days.size()) {
      // The last day takes the rows themselves.
      std::erase_if(rows, [day](const Transaction& row) { return !(row.date < day); });
      before = std::move(rows);
    } else {
      for (const Transaction& row : rows) {
        if (row.date < day) before.push_back(row);
      }
    }
    if (before.empty()) {
      balances.push_back(initial);
      continue;
    }
    const std::vector<Decimal> running = register_->runningBalances(initial, std::move(before), accountId);
    balances.push_back(running.empty() ? initial : running.back());
  }
  return balances;
}

LedgerBalances interimLedgerBalances() {
  auto accountRegister = std::make_shared<const LedgerRegister>();
  return LedgerBalances{accountRegister, std::make_shared<const RegisterOpeningBalances>(accountRegister)};
}

}  // namespace pv
