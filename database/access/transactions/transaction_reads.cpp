#include "database/access/transactions/transaction_reads.h"

#include <utility>
#include <variant>

#include "database/access/schedules/schedule_lines.h"
#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/schema/schedule_children.h"
#include "database/engine/statement.h"
#include "database/tables/transaction_splits_table.h"
#include "database/engine/transaction_context.h"
#include "database/values/transactions/split_draft.h"

namespace pv {
namespace {

// The name of a payee or category row, soft-deleted or not; empty without one.
QString rowNameIn(TransactionContext& tx, std::string_view sql, const std::optional<qint64>& id) {
  if (!id.has_value()) return {};
  Statement select = tx.connection().prepare(sql);
  select.bind(1, *id);
  if (!select.step() || select.row().isNull(0)) return {};
  return select.row().text(0);
}

QString payeeName(TransactionContext& tx, const std::optional<qint64>& id) {
  return rowNameIn(tx, R"(SELECT "name" FROM "payees" WHERE "id" = ?)", id);
}

QString categoryName(TransactionContext& tx, const std::optional<qint64>& id) {
  return rowNameIn(tx, R"(SELECT "name" FROM "categories" WHERE "id" = ?)", id);
}

}  // namespace

std::optional<HydratedTransaction> readTransactionForEdit(AppDatabase& db, TransactionContext& tx,
                                                          qint64 transactionId) {
  return tx.transaction([&](TransactionContext& inner) -> std::optional<HydratedTransaction> {
    Statement select =
        inner.connection().prepare(R"(SELECT * FROM "transactions" WHERE "id" = ? AND "deleted_at" IS NULL)");
    select.bind(1, transactionId);
    if (!select.step()) return std::nullopt;
    HydratedTransaction hydrated{.transaction = db.transactions().map(select.row())};
    hydrated.payeeName = payeeName(inner, hydrated.transaction.payeeId);
    for (const TransactionSplit& split : splitsForTransaction(db, inner, transactionId)) {
      hydrated.lines.push_back(HydratedSplitLine{.categoryName = categoryName(inner, split.categoryId),
                                                 .amount = split.amount,
                                                 .transferAccountId = split.transferAccountId,
                                                 .comment = split.comment});
    }
    hydrated.categoryName = categoryName(inner, hydrated.transaction.categoryId);
    const std::vector<qint64> tags = tagIdsForTransaction(db, inner, transactionId);
    hydrated.tagIds = std::set<qint64>(tags.begin(), tags.end());
    return hydrated;
  });
}

QFuture<std::optional<HydratedTransaction>> readTransactionForEdit(AppDatabase& db, qint64 transactionId) {
  return db.transaction<std::optional<HydratedTransaction>>(
      [&db, transactionId](TransactionContext& tx) { return readTransactionForEdit(db, tx, transactionId); });
}

std::vector<TransactionSplit> splitsForTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  Statement select = tx.connection().prepare(R"(SELECT * FROM "transaction_splits" WHERE "transaction_id" = ?)");
  select.bind(1, transactionId);
  std::vector<TransactionSplit> splits;
  const TransactionSplitsTable& table = db.transactionSplits();
  while (select.step()) splits.push_back(table.map(select.row()));
  return splits;
}

QFuture<std::vector<TransactionSplit>> splitsForTransaction(AppDatabase& db, qint64 transactionId) {
  return db.transaction<std::vector<TransactionSplit>>(
      [&db, transactionId](TransactionContext& tx) { return splitsForTransaction(db, tx, transactionId); });
}

std::vector<qint64> tagIdsForTransaction(AppDatabase& /*db*/, TransactionContext& tx, qint64 transactionId) {
  Statement select = tx.connection().prepare(R"(SELECT "tag_id" FROM "transaction_tags" WHERE "transaction_id" = ?)");
  select.bind(1, transactionId);
  std::vector<qint64> tagIds;
  while (select.step()) tagIds.push_back(select.row().integer(0));
  return tagIds;
}

QFuture<std::vector<qint64>> tagIdsForTransaction(AppDatabase& db, qint64 transactionId) {
  return db.transaction<std::vector<qint64>>(
      [&db, transactionId](TransactionContext& tx) { return tagIdsForTransaction(db, tx, transactionId); });
}

qint64 transactionCount(AppDatabase& /*db*/, TransactionContext& tx) {
  const ScanCacheScope scan(tx.connection());
  Statement count = tx.connection().prepare(R"(SELECT count(*) FROM "transactions" WHERE "deleted_at" IS NULL)");
  (void)count.step();
  return count.row().integer(0);
}

QFuture<qint64> transactionCount(AppDatabase& db) {
  return db.transaction<qint64>([&db](TransactionContext& tx) { return transactionCount(db, tx); });
}

std::optional<QString> childrenWithLines(AppDatabase& db, TransactionContext& tx,
                                         const std::optional<QString>& children, std::span<const SplitDraft> lines) {
  ScheduleChildren result;
  const ScheduleChildrenRead stored = readScheduleChildren(children);
  if (const auto* read = std::get_if<ScheduleChildren>(&stored)) result.tagUids = read->tagUids;
  const ScheduleChildrenRead encoded = readScheduleChildren(encodeScheduleLines(db, tx, lines));
  if (const auto* read = std::get_if<ScheduleChildren>(&encoded)) result.lines = read->lines;
  return writeScheduleChildren(result);
}

QFuture<std::optional<QString>> childrenWithLines(AppDatabase& db, std::optional<QString> children,
                                                  std::vector<SplitDraft> lines) {
  return db.transaction<std::optional<QString>>(
      [&db, children = std::move(children), lines = std::move(lines)](TransactionContext& tx) {
        return childrenWithLines(db, tx, children, lines);
      });
}

}  // namespace pv
