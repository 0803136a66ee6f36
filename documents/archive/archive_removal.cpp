#include "documents/archive/archive_removal.h"

#include <QAnyStringView>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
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

// Still the version the archive holds: the same uid and the same stamp.
bool sameUid(const ResultRow& row, int column, const std::optional<QString>& archived) {
  if (row.isNull(column) || !archived) return row.isNull(column) && !archived;
  const std::string_view uid = row.utf8(column);
  return QAnyStringView::equal(QUtf8StringView(uid.data(), static_cast<qsizetype>(uid.size())), *archived);
}

bool sameStamp(const ResultRow& row, int column, const std::optional<QDateTime>& archived) {
  if (row.isNull(column) || !archived) return row.isNull(column) && !archived;
  const qint64 seconds = row.integer(column);
  // Seconds well inside the range of a date-time compare as their instant.
  constexpr qint64 kPlainSeconds = 100'000'000'000LL;
  if (archived->isValid() && seconds > -kPlainSeconds && seconds < kPlainSeconds) {
    return archived->toMSecsSinceEpoch() == seconds * 1000;
  }
  return momentOfStoredSeconds(seconds) == *archived;
}

// The transactions to remove in id order, with the columns their balances
// read: id, account, date, type, amount, transfer account and amount.
std::vector<Transaction> transactionsToRemove(AppDatabase& db, Connection& connection, qint64 bound,
                                              const ArchivedSet& archived) {
  const std::set<qint64> tradeCash = tradeCashEntries(db, connection);
  std::vector<Transaction> rows;
  // Usually every archived record is still there to remove.
  rows.reserve(archived.records.size());
  std::unordered_map<qint64, QDate> days;
  Statement live = connection.prepare(QStringView(
      u"SELECT \"id\", \"account_id\", \"date\", \"type\", \"amount\", \"transfer_account_id\", "
      u"\"transfer_amount\", \"uid\", \"updated_at\" FROM \"transactions\" WHERE \"deleted_at\" IS NULL AND "
      u"\"date\" <= ? ORDER BY \"id\""));
  live.bind(1, SqlValue(bound));
  // Both go by id: the archived records are walked beside the rows.
  auto record = archived.records.begin();
  while (live.step()) {
    const ResultRow row = live.row();
    const qint64 id = row.integer(0);
    while (record != archived.records.end() && record->first < id) ++record;
    if (record == archived.records.end()) break;
    if (record->first != id || tradeCash.contains(id)) continue;
    if (!sameUid(row, 7, record->second.uid) || !sameStamp(row, 8, record->second.updatedAt)) continue;
    Transaction& read = rows.emplace_back();
    read.id = id;
    read.accountId = row.integer(1);
    const qint64 stored = row.integer(2);
    auto day = days.find(stored);
    if (day == days.end()) day = days.emplace(stored, CalendarDayConverter::fromSql(stored, db.computerClock())).first;
    read.date = day->second;
    read.type = row.integer(3);
    read.amount = DecimalConverter::fromSql(row.utf8(4));
    if (!row.isNull(5)) read.transferAccountId = row.integer(5);
    if (!row.isNull(6)) read.transferAmount = DecimalConverter::fromSql(row.utf8(6));
  }
  return rows;
}

std::vector<qint64> transactionIdsOf(const std::vector<Transaction>& rows) {
  std::vector<qint64> ids;
  ids.reserve(rows.size());
  for (const Transaction& row : rows) ids.push_back(row.id);
  return ids;
}

// The split lines of the removed transactions that transfer into an
// account: the only ones that touch an account or move a balance.
std::vector<TransactionSplit> transferLinesOf(Connection& connection, const std::vector<qint64>& ids) {
  std::vector<TransactionSplit> lines;
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    const std::vector<SqlValue> values = internal::idValues(chunk);
    Statement select = connection.prepare(
        QStringLiteral("SELECT \"id\", \"transaction_id\", \"transfer_account_id\", \"amount\", \"comment\" "
                       "FROM \"transaction_splits\" WHERE \"transfer_account_id\" IS NOT NULL AND "
                       "\"transaction_id\" IN (%1) ORDER BY \"id\"")
            .arg(internal::placeholders(chunk.size())));
    select.bindAll(values);
    while (select.step()) {
      const ResultRow row = select.row();
      TransactionSplit& line = lines.emplace_back();
      line.id = row.integer(0);
      line.transactionId = row.integer(1);
      line.transferAccountId = row.integer(2);
      line.amount = DecimalConverter::fromSql(row.utf8(3));
      if (!row.isNull(4)) line.comment = row.text(4);
    }
  }
  return lines;
}

// What the removed rows add up to in each touched account's register; an
// account whose rows are none, or add up to zero, has no amount.
std::map<qint64, Decimal> amountsFor(const AccountRegister& accountRegister, const std::set<qint64>& touched,
                                     const std::vector<Transaction>& removed,
                                     const std::vector<TransactionSplit>& lines) {
  std::map<qint64, Decimal> sums;
  const auto add = [&](const Transaction& row, qint64 accountId) {
    if (const std::optional<Decimal> net = accountRegister.lineNet(row, accountId)) sums[accountId] += *net;
  };
  for (const Transaction& row : removed) {
    add(row, row.accountId);
    if (row.transferAccountId && *row.transferAccountId != row.accountId) add(row, *row.transferAccountId);
  }
  if (!lines.empty()) {
    // The parents of the lines, found among the removed rows by id.
    std::map<qint64, Transaction> parents;
    for (const TransactionSplit& line : lines) {
      const auto parent = std::lower_bound(removed.begin(), removed.end(), line.transactionId,
                                           [](const Transaction& row, qint64 id) { return row.id < id; });
      if (parent != removed.end() && parent->id == line.transactionId) parents.emplace(parent->id, *parent);
    }
    for (const qint64 accountId : touched) {
      for (const Transaction& incoming : accountRegister.incomingSplitTransfers(lines, parents, accountId)) {
        add(incoming, accountId);
      }
    }
  }
  std::erase_if(sums, [](const auto& entry) { return entry.second.isZero(); });
  return sums;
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
  const std::vector<Transaction> removed =
      transactionsToRemove(db, connection, CalendarDayConverter::bound(cutOff), archived);
  const std::vector<qint64> ids = transactionIdsOf(removed);
  const std::vector<TransactionSplit> lines = transferLinesOf(connection, ids);

  std::set<qint64> touched;
  for (const Transaction& row : removed) {
    touched.insert(row.accountId);
    if (row.transferAccountId.has_value()) touched.insert(*row.transferAccountId);
  }
  for (const TransactionSplit& line : lines) touched.insert(*line.transferAccountId);

  // The end of the cut-off day and the end of time, for all touched
  // accounts in one read each time.
  const std::vector<QDate> days{cutOff.addDays(1), kEndOfTime};
  const std::map<qint64, std::vector<Decimal>> before =
      balances.openingBalances->computeOpeningBalancesOf(db, tx, touched, days);
  const std::map<qint64, Decimal> amounts = amountsFor(*balances.accountRegister, touched, removed, lines);

  softDeleteLiveRowsStamped(db, tx, db.transactions(), std::span<const qint64>(ids));

  for (const auto& [accountId, amount] : amounts) addToInitialBalance(db, tx, accountId, amount);

  const std::map<qint64, std::vector<Decimal>> after =
      balances.openingBalances->computeOpeningBalancesOf(db, tx, touched, days);
  for (const qint64 accountId : touched) {
    const std::vector<Decimal>& was = before.at(accountId);
    const std::vector<Decimal>& now = after.at(accountId);
    if (now.at(0) != was.at(0) || now.at(1) != was.at(1)) {
      throw ArchiveInvariantViolated(QStringLiteral("account %1: the balance at the end of the day went %2 \u2192 %3, "
                                                    "the total %4 \u2192 %5")
                                         .arg(accountId)
                                         .arg(was.at(0).toString(), now.at(0).toString(), was.at(1).toString(),
                                              now.at(1).toString()));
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
