#include "documents/archive/archive_removal.h"

#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "database/access/accounts/accounts.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "documents/archive/archive_staging.h"

namespace pv {
namespace {

// The start of this day holds every transaction there is.
const QDate kEndOfTime(2200, 1, 1);

struct Balances {
  Decimal end;
  Decimal total;
};

// Still the version the archive holds: the same uid and the same stamp.
bool sameAsArchived(const ResultRow& row, const ArchivedRecord& record) {
  const std::optional<QString> uid = row.isNull(1) ? std::nullopt : std::optional<QString>(row.text(1));
  const std::optional<QDateTime> stamp =
      row.isNull(2) ? std::nullopt : std::optional<QDateTime>(momentOfStoredSeconds(row.integer(2)));
  return uid == record.uid && stamp == record.updatedAt;
}

// The transactions to remove, by id.
std::map<qint64, Transaction> transactionsToRemove(AppDatabase& db, Connection& connection, qint64 bound,
                                                   const ArchivedSet& archived) {
  const std::set<qint64> tradeCash = tradeCashEntries(db, connection);
  std::vector<qint64> ids;
  {
    Statement live = connection.prepare(QStringView(
        u"SELECT \"id\", \"uid\", \"updated_at\" FROM \"transactions\" WHERE \"deleted_at\" IS NULL AND \"date\" <= ? "
        u"ORDER BY \"id\""));
    live.bind(1, SqlValue(bound));
    while (live.step()) {
      const ResultRow row = live.row();
      const qint64 id = row.integer(0);
      if (tradeCash.contains(id)) continue;
      const auto record = archived.records.find(id);
      if (record != archived.records.end() && sameAsArchived(row, record->second)) ids.push_back(id);
    }
  }
  std::map<qint64, Transaction> rows;
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    const std::vector<SqlValue> values = internal::idValues(chunk);
    Statement select = connection.prepare(
        QStringLiteral("SELECT * FROM \"transactions\" WHERE \"id\" IN (%1)").arg(internal::placeholders(chunk.size())));
    select.bindAll(values);
    while (select.step()) {
      Transaction row = db.transactions().map(select.row());
      rows.emplace(row.id, std::move(row));
    }
  }
  return rows;
}

std::vector<TransactionSplit> splitLinesOf(AppDatabase& db, Connection& connection,
                                           const std::map<qint64, Transaction>& transactions) {
  std::vector<qint64> ids;
  ids.reserve(transactions.size());
  for (const auto& [id, row] : transactions) ids.push_back(id);
  std::vector<TransactionSplit> lines;
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    const std::vector<SqlValue> values = internal::idValues(chunk);
    Statement select =
        connection.prepare(QStringLiteral("SELECT * FROM \"transaction_splits\" WHERE \"transaction_id\" IN (%1) "
                                          "ORDER BY \"id\"")
                               .arg(internal::placeholders(chunk.size())));
    select.bindAll(values);
    while (select.step()) lines.push_back(db.transactionSplits().map(select.row()));
  }
  return lines;
}

Balances balancesOf(AppDatabase& db, TransactionContext& tx, const OpeningBalances& opening, qint64 accountId,
                    QDate cutOff) {
  const std::vector<Decimal> balances = opening.computeOpeningBalances(db, tx, accountId, {cutOff.addDays(1), kEndOfTime});
  return Balances{balances.at(0), balances.at(1)};
}

// What the removed rows add up to in the account's register; none when
// nothing, or nothing but zero.
std::optional<Decimal> amountFor(const AccountRegister& accountRegister, qint64 accountId,
                                 const std::map<qint64, Transaction>& removed,
                                 const std::vector<TransactionSplit>& lines) {
  std::vector<Transaction> rows;
  for (const auto& [id, row] : removed) {
    if (row.accountId == accountId || row.transferAccountId == accountId) rows.push_back(row);
  }
  for (Transaction& incoming : accountRegister.incomingSplitTransfers(lines, removed, accountId)) {
    rows.push_back(std::move(incoming));
  }
  if (rows.empty()) return std::nullopt;
  const std::vector<Decimal> running = accountRegister.runningBalances(Decimal(), std::move(rows), accountId);
  if (running.empty() || running.back().isZero()) return std::nullopt;
  return running.back();
}

void addToInitialBalance(AppDatabase& db, TransactionContext& tx, qint64 accountId, const Decimal& amount) {
  Statement select = tx.connection().prepare(QStringView(u"SELECT * FROM \"accounts\" WHERE \"id\" = ?"));
  select.bind(1, SqlValue(accountId));
  // An account that is not there keeps nothing; the balance check below
  // then refuses the removal.
  if (!select.step()) return;
  const Account account = db.accounts().map(select.row());
  AccountEdit edit;
  edit.name = account.name;
  edit.initialBalance = account.initialBalance + amount;
  edit.groupId = account.groupId;
  edit.currencyId = account.currencyId;
  edit.bankId = account.bankId;
  edit.number = account.number;
  edit.isClosed = account.isClosed;
  edit.comment = account.comment;
  edit.balanceLimit = account.balanceLimit;
  edit.apr = account.apr;
  (void)updateAccount(db, tx, accountId, edit);
}

}  // namespace

ArchiveInvariantViolated::ArchiveInvariantViolated(const QString& text)
    : Error("ArchiveInvariantViolated(" + text.toStdString() + ")"), text_(text) {}

ArchiveRemoval removeArchived(AppDatabase& db, TransactionContext& tx, QDate cutOff, const ArchivedSet& archived,
                              const LedgerBalances& balances) {
  Connection& connection = tx.connection();
  const std::map<qint64, Transaction> removed =
      transactionsToRemove(db, connection, CalendarDayConverter::bound(cutOff), archived);
  const std::vector<TransactionSplit> lines = splitLinesOf(db, connection, removed);

  std::set<qint64> touched;
  for (const auto& [id, row] : removed) {
    touched.insert(row.accountId);
    if (row.transferAccountId.has_value()) touched.insert(*row.transferAccountId);
  }
  for (const TransactionSplit& line : lines) {
    if (line.transferAccountId.has_value()) touched.insert(*line.transferAccountId);
  }

  std::map<qint64, Balances> before;
  std::map<qint64, Decimal> amounts;
  for (const qint64 accountId : touched) {
    before.emplace(accountId, balancesOf(db, tx, *balances.openingBalances, accountId, cutOff));
    if (std::optional<Decimal> amount = amountFor(*balances.accountRegister, accountId, removed, lines)) {
      amounts.emplace(accountId, std::move(*amount));
    }
  }

  std::vector<qint64> ids;
  ids.reserve(removed.size());
  for (const auto& [id, row] : removed) ids.push_back(id);
  softDeleteLiveRowsStamped(db, tx, db.transactions(), std::span<const qint64>(ids));

  for (const auto& [accountId, amount] : amounts) addToInitialBalance(db, tx, accountId, amount);

  for (const qint64 accountId : touched) {
    const Balances& was = before.at(accountId);
    const Balances now = balancesOf(db, tx, *balances.openingBalances, accountId, cutOff);
    if (now.end != was.end || now.total != was.total) {
      throw ArchiveInvariantViolated(QStringLiteral("account %1: the balance at the end of the day went %2 \u2192 %3, "
                                                    "the total %4 \u2192 %5")
                                         .arg(accountId)
                                         .arg(was.end.toString(), now.end.toString(), was.total.toString(),
                                              now.total.toString()));
    }
  }
  return ArchiveRemoval{static_cast<int>(ids.size())};
}

QFuture<ArchiveRemoval> removeArchived(AppDatabase& db, QDate cutOff, ArchivedSet archived, LedgerBalances balances) {
  return db.transaction<ArchiveRemoval>(
      [&db, cutOff, archived = std::move(archived), balances = std::move(balances)](TransactionContext& tx) {
        return removeArchived(db, tx, cutOff, archived, balances);
      });
}

}  // namespace pv
