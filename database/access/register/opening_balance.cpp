#include "database/access/register/opening_balance.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "database/access/register/register_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/ledger_codes.h"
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

// Stored calendar days as days, each distinct value converted once.
class StoredDays {
 public:
  explicit StoredDays(const ComputerClock& clock) : clock_(clock) {}
  QDate at(qint64 stored) {
    const auto found = days_.find(stored);
    if (found != days_.end()) return found->second;
    return days_.emplace(stored, CalendarDayConverter::fromSql(stored, clock_)).first->second;
  }

 private:
  const ComputerClock& clock_;
  std::unordered_map<qint64, QDate> days_;
};

// The columns of a balance, from `first` on: id, account, date, type,
// amount, transfer account, transfer amount; into `read`, which is reused.
void readBalanceRow(Transaction& read, StoredDays& days, const ResultRow& row, int first = 0) {
  read.id = row.integer(first);
  read.accountId = row.integer(first + 1);
  read.date = days.at(row.integer(first + 2));
  read.type = row.integer(first + 3);
  read.amount = DecimalConverter::fromSql(row.utf8(first + 4));
  read.transferAccountId = row.isNull(first + 5) ? std::nullopt : std::optional<qint64>(row.integer(first + 5));
  read.transferAmount =
      row.isNull(first + 6) ? std::nullopt : std::optional<Decimal>(DecimalConverter::fromSql(row.utf8(first + 6)));
}

// The nets of rows added up per account and day: a row dated before a day
// counts for that day. The register's running balance after its last row is
// the opening plus these, whatever the order of the rows.
class DaySums {
 public:
  DaySums(const std::set<qint64>& accountIds, const std::vector<QDate>& days) : days_(days) {
    for (const qint64 id : accountIds) sums_.emplace(id, std::vector<Decimal>(days.size()));
  }
  void add(const Transaction& row) {
    addFor(row, row.accountId);
    // A row counts once for an account, however many of its columns name it.
    if (row.transferAccountId && *row.transferAccountId != row.accountId) addFor(row, *row.transferAccountId);
  }
  void addFor(const Transaction& row, qint64 accountId) {
    const auto sums = sums_.find(accountId);
    if (sums == sums_.end()) return;
    const std::optional<Decimal> net = openingLineNet(row, accountId);
    if (!net) return;
    for (std::size_t i = 0; i < days_.size(); ++i) {
      if (row.date < days_[i]) sums->second[i] += *net;
    }
  }
  [[nodiscard]] std::map<qint64, std::vector<Decimal>>& sums() { return sums_; }

 private:
  const std::vector<QDate>& days_;
  std::map<qint64, std::vector<Decimal>> sums_;
};

}  // namespace

std::optional<Decimal> openingLineNet(const Transaction& row, qint64 accountId) {
  if (!belongsTo(row, accountId)) return std::nullopt;
  const LineAmounts amounts = lineAmountsOf(row, accountId);
  return amounts.deposit - amounts.withdrawal;
}

Decimal computeOpeningBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId, QDate day) {
  return computeOpeningBalances(db, tx, {accountId}, {day}).at(accountId).front();
}

QFuture<Decimal> computeOpeningBalance(AppDatabase& db, qint64 accountId, QDate day) {
  return db.transaction<Decimal>(
      [&db, accountId, day](TransactionContext& tx) { return computeOpeningBalance(db, tx, accountId, day); });
}

std::map<qint64, std::vector<Decimal>> computeOpeningBalances(AppDatabase& db, TransactionContext& tx,
                                                              const std::set<qint64>& accountIds,
                                                              const std::vector<QDate>& days) {
  Connection& connection = tx.connection();
  DaySums sums(accountIds, days);
  if (accountIds.empty()) return std::move(sums.sums());
  // The initial balances first: an unknown account fails before the ledger
  // is read.
  std::map<qint64, Decimal> initial;
  {
    Statement accounts = connection.prepare(QStringView(u"SELECT \"id\", \"initial_balance\" FROM \"accounts\""));
    while (accounts.step()) {
      const ResultRow row = accounts.row();
      const qint64 id = row.integer(0);
      if (!accountIds.contains(id)) continue;
      initial.emplace(id, row.isNull(1) ? Decimal() : DecimalConverter::fromSql(row.utf8(1)));
    }
  }
  for (const qint64 id : accountIds) {
    if (!initial.contains(id)) throw ArgumentValueError("accountId", "names no account", std::to_string(id));
  }
  StoredDays storedDays(db.computerClock());
  // Only the columns a balance reads, one row object for all: a whole-row
  // read of every transaction costs several times more.
  {
    Statement own = connection.prepare(QStringView(
        u"SELECT \"id\", \"account_id\", \"date\", \"type\", \"amount\", \"transfer_account_id\", "
        u"\"transfer_amount\" FROM \"transactions\" WHERE \"deleted_at\" IS NULL"));
    Transaction row;
    while (own.step()) {
      readBalanceRow(row, storedDays, own.row());
      sums.add(row);
    }
  }
  std::vector<TransactionSplit> splits;
  std::map<qint64, Transaction> parents;
  {
    // A line of the account's own transaction that transfers back into it
    // is part of that transaction's row, not an incoming transfer.
    Statement lines = connection.prepare(QStringView(
        u"SELECT s.\"id\", s.\"transaction_id\", s.\"amount\", s.\"transfer_account_id\", t.\"id\", "
        u"t.\"account_id\", t.\"date\", t.\"type\", t.\"amount\", t.\"transfer_account_id\", "
        u"t.\"transfer_amount\" FROM \"transaction_splits\" s JOIN \"transactions\" t ON t.\"id\" = "
        u"s.\"transaction_id\" WHERE t.\"deleted_at\" IS NULL AND s.\"transfer_account_id\" IS NOT NULL "
        u"AND t.\"account_id\" <> s.\"transfer_account_id\""));
    while (lines.step()) {
      const ResultRow row = lines.row();
      const qint64 into = row.integer(3);
      if (!accountIds.contains(into)) continue;
      TransactionSplit split;
      split.id = row.integer(0);
      split.transactionId = row.integer(1);
      split.transferAccountId = into;
      split.amount = DecimalConverter::fromSql(row.utf8(2));
      if (!parents.contains(split.transactionId)) {
        Transaction parent;
        readBalanceRow(parent, storedDays, row, 4);
        parents.emplace(split.transactionId, std::move(parent));
      }
      splits.push_back(std::move(split));
    }
  }
  if (!splits.empty()) {
    for (const qint64 accountId : accountIds) {
      for (const Transaction& incoming : incomingSplitTransfers(splits, parents, accountId)) {
        sums.addFor(incoming, accountId);
      }
    }
  }
  std::map<qint64, std::vector<Decimal>> balances = std::move(sums.sums());
  for (auto& [id, perDay] : balances) {
    for (Decimal& balance : perDay) balance += initial.at(id);
  }
  return balances;
}

}  // namespace pv
