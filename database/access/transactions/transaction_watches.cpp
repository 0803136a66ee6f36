#include "database/access/transactions/transaction_watches.h"

#include <utility>

#include "database/access/rows_watch.h"
#include "database/engine/connection.h"
#include "database/schema/converters.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

const QString kTransactions = QStringLiteral("transactions");

Watch<std::vector<Transaction>> transactionsWatch(AppDatabase& db, std::set<QString> tables, QString sql,
                                                  std::vector<SqlValue> arguments) {
  return rowsWatch<Transaction>(db, std::move(tables), std::move(sql), std::move(arguments),
                                [](AppDatabase& d) -> const TransactionsTable& { return d.transactions(); });
}

}  // namespace

Watch<SharedRows<Transaction>> watchAllTransactions(AppDatabase& db) {
  return liveRowsWatch<Transaction>(db, kTransactions,
                                    [](AppDatabase& d) -> const TransactionsTable& { return d.transactions(); });
}

Watch<std::vector<Transaction>> watchTransactionsForAccount(AppDatabase& db, qint64 accountId) {
  return watchTransactionsForAccountWindowed(db, accountId, std::nullopt);
}

QString transactionsForAccountSql(bool windowed) {
  // Two halves, each over its own account index in date order, merged by the
  // compound ORDER BY without a sort; an OR of the two tests would scan and
  // sort the whole table. The second half leaves out what the first has.
  const QString window = windowed ? QStringLiteral(R"( AND "date" >= ?2)") : QString();
  return QStringLiteral(R"(SELECT * FROM "transactions" WHERE "account_id" = ?1 AND "deleted_at" IS NULL)") + window +
         QStringLiteral(R"( UNION ALL SELECT * FROM "transactions" WHERE "transfer_account_id" = ?1 )"
                        R"(AND "account_id" <> ?1 AND "deleted_at" IS NULL)") +
         window + QStringLiteral(R"( ORDER BY "date")");
}

Watch<std::vector<Transaction>> watchTransactionsForAccountWindowed(AppDatabase& db, qint64 accountId,
                                                                    std::optional<QDate> firstDay) {
  std::vector<SqlValue> arguments{accountId};
  if (firstDay.has_value()) arguments.emplace_back(CalendarDayConverter::bound(*firstDay));
  return transactionsWatch(db, {kTransactions}, transactionsForAccountSql(firstDay.has_value()),
                           std::move(arguments));
}

Watch<std::vector<Transaction>> watchIncomingTransferParents(AppDatabase& db, qint64 accountId) {
  return transactionsWatch(db, {kTransactions, QStringLiteral("transaction_splits")},
                           QStringLiteral(R"(SELECT t.* FROM "transactions" t JOIN "transaction_splits" s )"
                                          R"(ON s."transaction_id" = t."id" )"
                                          R"(WHERE s."transfer_account_id" = ? AND t."deleted_at" IS NULL)"),
                           {accountId});
}

Watch<std::vector<TransactionSplit>> watchSplits(AppDatabase& db) {
  return rowsWatch<TransactionSplit>(
      db, {QStringLiteral("transaction_splits")}, QStringLiteral(R"(SELECT * FROM "transaction_splits")"), {},
      [](AppDatabase& d) -> const TransactionSplitsTable& { return d.transactionSplits(); });
}

Watch<std::vector<TransactionTag>> watchTransactionTags(AppDatabase& db) {
  return rowsWatch<TransactionTag>(db, {QStringLiteral("transaction_tags")},
                                   QStringLiteral(R"(SELECT * FROM "transaction_tags")"), {},
                                   [](AppDatabase& d) -> const TransactionTagsTable& { return d.transactionTags(); });
}

Watch<std::set<qint64>> watchTransactionIdsWithAttachment(AppDatabase& db) {
  return db.watches().watch<std::set<qint64>>({QStringLiteral("transaction_attachments")}, [](Connection& c) {
    Statement select = c.prepare(
        R"(SELECT DISTINCT "transaction_id" FROM "transaction_attachments" )"
        R"(WHERE "transaction_id" IS NOT NULL AND "deleted_at" IS NULL)");
    std::set<qint64> ids;
    while (select.step()) ids.insert(select.row().integer(0));
    return ids;
  });
}

Watch<std::vector<TransactionAttachment>> watchAttachmentsForTransaction(AppDatabase& db, qint64 transactionId) {
  return rowsWatch<TransactionAttachment>(
      db, {QStringLiteral("transaction_attachments")},
      QStringLiteral(R"(SELECT * FROM "transaction_attachments" WHERE "transaction_id" = ? AND "deleted_at" IS NULL )"
                     R"(ORDER BY "added_at")"),
      {transactionId}, [](AppDatabase& d) -> const TransactionAttachmentsTable& { return d.transactionAttachments(); });
}

Watch<std::vector<BalanceCheckpoint>> watchCheckpointsForAccount(AppDatabase& db, qint64 accountId) {
  return rowsWatch<BalanceCheckpoint>(
      db, {QStringLiteral("balance_checkpoints")},
      QStringLiteral(R"(SELECT * FROM "balance_checkpoints" WHERE "account_id" = ? AND "deleted_at" IS NULL)"),
      {accountId}, [](AppDatabase& d) -> const BalanceCheckpointsTable& { return d.balanceCheckpoints(); });
}

}  // namespace pv
