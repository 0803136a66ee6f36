#include "database/access/accounts/account_purge.h"

#include <QDateTime>

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/enums.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/reference_rewrites.h"
#include "database/access/stamped_rows.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/schedule_children.h"
#include "database/stamps/tombstones.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/accounts_table.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/reconciliations_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/tables/trips_table.h"

namespace pv {
namespace {

StampedRows everyRow() {
  StampedRows rows;
  rows.everyRow = true;
  return rows;
}

std::optional<QString> columnText(TransactionContext& tx, std::string_view sql, qint64 id) {
  Statement select = tx.connection().prepare(sql);
  select.bind(1, id);
  if (!select.step() || select.row().isNull(0)) return std::nullopt;
  return select.row().text(0);
}

// Rows of `table` whose `linked_transaction_id` is in `where` lose the link,
// in one stamped write over the whole table; the rows themselves stay.
template <class TableT>
void detachLinks(AppDatabase& db, TransactionContext& tx, const TableT& table, const QString& where,
                 const std::vector<SqlValue>& ids) {
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        typename TableT::CompanionType changes;
        changes.linkedTransactionId = std::optional<qint64>();
        changes.updatedAt = std::optional<QDateTime>(stamp);
        (void)table.update(tx.connection(), changes, where, ids);
      },
      everyRow());
}

// Deletes the transactions with their split lines, tag links and attachment
// rows (queued as deletions; the files on disk stay), after cutting the
// links of investment transactions and trips to them. One run of
// statements per list of at most 500 ids.
void purgeTransactionRows(AppDatabase& db, TransactionContext& tx, std::span<const qint64> transactionIds) {
  Connection& connection = tx.connection();
  for (const std::span<const qint64> chunk : internal::inListChunks(transactionIds)) {
    const QString in = QStringLiteral(" IN (") + internal::placeholders(chunk.size()) + QLatin1Char(')');
    const std::vector<SqlValue> ids = internal::idValues(chunk);

    std::vector<QString> uids;
    {
      Statement select = connection.prepare(QStringLiteral(R"(SELECT "uid" FROM "transactions" WHERE "id")") + in +
                                            QStringLiteral(R"( AND "uid" IS NOT NULL ORDER BY "id")"));
      select.bindAll(ids);
      while (select.step()) uids.push_back(select.row().text(0));
    }
    const QString linked = QStringLiteral(R"("linked_transaction_id")") + in;
    detachLinks(db, tx, db.investmentTransactions(), linked, ids);
    detachLinks(db, tx, db.trips(), linked, ids);
    const QString ofTransactions = QStringLiteral(R"("transaction_id")") + in;
    queueTombstonesFor(db, tx, QStringLiteral("TransactionAttachment"), db.transactionAttachments(), ofTransactions,
                       ids);
    (void)db.transactionSplits().deleteWhere(connection, ofTransactions, ids);
    (void)db.transactionTags().deleteWhere(connection, ofTransactions, ids);
    (void)db.transactionAttachments().deleteWhere(connection, ofTransactions, ids);
    (void)db.transactions().deleteWhere(connection, QStringLiteral(R"("id")") + in, ids);
    clearChildrenMarks(db, tx, uids);
  }
}

// The transfer stays in the other account as a plain entry there: a deposit
// of the amount it received when the money left the purged account, else a
// withdrawal as it stood.
void severTransfer(AppDatabase& db, TransactionContext& tx, const Transaction& row, qint64 accountId,
                   const std::optional<QString>& accountName) {
  updateRowStamped(db, tx, db.transactions(), row.id, [&](const QDateTime& stamp) {
    TransactionsCompanion changes{.comment = purgeSeveredComment(row.comment, accountName),
                                  .transferAccountId = std::optional<qint64>(),
                                  .transferAmount = std::optional<Decimal>(),
                                  .transferState = std::optional<qint64>(),
                                  .updatedAt = std::optional<QDateTime>(stamp)};
    if (row.accountId == accountId) {
      changes.accountId = *row.transferAccountId;
      changes.type = code(TransactionType::deposit);
      changes.amount = row.transferAmount.value_or(row.amount);
      changes.state = row.transferState.value_or(0);
    } else {
      changes.type = code(TransactionType::withdrawal);
    }
    return changes;
  });
}

// Every transaction on either side of the account, live or soft-deleted:
// transfers with another account are severed, the rest deleted.
void purgeTransactions(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                       const std::optional<QString>& accountName) {
  std::vector<Transaction> rows;
  {
    Statement select = tx.connection().prepare(
        R"(SELECT * FROM "transactions" WHERE "account_id" = ? OR "transfer_account_id" = ? ORDER BY "id")");
    select.bindAll(std::vector<SqlValue>{SqlValue(accountId), SqlValue(accountId)});
    while (select.step()) rows.push_back(db.transactions().map(select.row()));
  }
  std::vector<qint64> deleted;
  for (const Transaction& row : rows) {
    const std::optional<qint64> otherSide = row.accountId == accountId ? row.transferAccountId
                                                                       : std::optional<qint64>(row.accountId);
    if (row.type == code(TransactionType::transfer) && otherSide.has_value() && *otherSide != accountId) {
      severTransfer(db, tx, row, accountId, accountName);
    } else {
      deleted.push_back(row.id);
    }
  }
  purgeTransactionRows(db, tx, deleted);
}

// Split lines of other accounts' transactions that transfer into the
// account keep their amount and category; their parents are re-stamped.
void severSplitLines(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                     const std::optional<QString>& accountName) {
  struct Line {
    qint64 id;
    qint64 transactionId;
    QString comment;
  };
  std::vector<Line> lines;
  {
    Statement select = tx.connection().prepare(
        R"(SELECT "id", "transaction_id", "comment" FROM "transaction_splits" WHERE "transfer_account_id" = ? )"
        R"(ORDER BY "id")");
    select.bind(1, accountId);
    while (select.step()) {
      lines.push_back({select.row().integer(0), select.row().integer(1), select.row().text(2)});
    }
  }
  if (lines.empty()) return;
  std::set<qint64> parents;
  for (const Line& line : lines) {
    (void)db.transactionSplits().update(
        tx.connection(),
        TransactionSplitsCompanion{.transferAccountId = std::optional<qint64>(),
                                   .comment = purgeSeveredComment(line.comment, accountName)},
        u"\"id\" = ?", {SqlValue(line.id)});
    parents.insert(line.transactionId);
  }
  const std::vector<qint64> parentIds(parents.begin(), parents.end());
  touchTransactions(db, tx, parentIds);
}

// Schedules of other accounts whose child lines transfer to the account keep
// those lines, without the transfer account and with the note.
void severScheduleLines(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                        const std::optional<QString>& accountName) {
  const std::optional<QString> accountUid = columnText(tx, R"(SELECT "uid" FROM "accounts" WHERE "id" = ?)", accountId);
  if (!accountUid.has_value()) return;
  for (const ScheduleNaming& naming : schedulesNaming(db, tx, *accountUid)) {
    // The purge deletes these schedules.
    if (naming.row.accountId == accountId || naming.row.transferAccountId == accountId) continue;
    ScheduleChildren children = naming.children;
    bool severed = false;
    for (ScheduleChildLine& line : children.lines) {
      if (line.transferAccountUid != accountUid) continue;
      line.transferAccountUid.reset();
      line.comment = purgeSeveredComment(line.comment, accountName);
      severed = true;
    }
    if (severed) writeScheduleChildren(db, tx, naming.row.id, children);
  }
}

}  // namespace

QString purgeSeveredComment(const QString& comment, const std::optional<QString>& accountName) {
  const QString note = QStringLiteral("(was linked to \"") + accountName.value_or(QStringLiteral("a deleted account")) +
                       QStringLiteral("\", which has been deleted)");
  if (comment.isEmpty()) return note;
  return comment + QLatin1Char(' ') + note;
}

void purgeAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
  tx.transaction([&](TransactionContext& inner) {
    Connection& connection = inner.connection();
    const std::optional<QString> name = columnText(inner, R"(SELECT "name" FROM "accounts" WHERE "id" = ?)", accountId);
    purgeTransactions(db, inner, accountId, name);
    severSplitLines(db, inner, accountId, name);
    severScheduleLines(db, inner, accountId, name);

    const std::vector<SqlValue> account{SqlValue(accountId)};
    const std::vector<SqlValue> eitherSide{SqlValue(accountId), SqlValue(accountId)};
    const QString ofAccount = QStringLiteral(R"("account_id" = ?)");
    (void)db.scheduledTransactions().deleteWhere(connection, u"\"account_id\" = ? OR \"transfer_account_id\" = ?",
                                                 eitherSide);
    queueTombstonesFor(db, inner, QStringLiteral("Reconciliation"), db.reconciliations(), ofAccount, account);
    (void)db.reconciliations().deleteWhere(connection, ofAccount, account);
    (void)db.investmentTransactions().deleteWhere(connection, ofAccount, account);
    (void)db.balanceCheckpoints().deleteWhere(connection, ofAccount, account);
    (void)db.goals().deleteWhere(connection, u"\"linked_account_id\" = ?", account);
    (void)db.accounts().deleteWhere(connection, u"\"id\" = ?", account);
  });
}

QFuture<void> purgeAccount(AppDatabase& db, qint64 accountId) {
  return db.transaction<void>([&db, accountId](TransactionContext& tx) { purgeAccount(db, tx, accountId); });
}

}  // namespace pv
