#include "database/access/transactions/transactions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/json_text.h"
#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/stamps/touch_transactions.h"
#include "database/values/transactions/split_draft.h"

namespace pv {
namespace {

const QString kWhereTransactionId = QStringLiteral("id = ?");

// Whether the query, with `id` bound to its one parameter, gives a row.
bool anyRow(TransactionContext& tx, std::string_view sql, qint64 id) {
  Statement select = tx.connection().prepare(sql);
  select.bind(1, id);
  return select.step();
}

TransactionsCompanion companionFor(const NewTransaction& row, const QDateTime& stamp, bool isUpdate,
                                   const std::optional<QString>& uid) {
  TransactionsCompanion companion{
      .accountId = row.accountId,
      .date = row.date,
      .type = static_cast<qint64>(code(row.type)),
      .state = static_cast<qint64>(code(row.state)),
      .payeeId = row.payeeId,
      .categoryId = row.categoryId,
      .amount = row.amount,
      .number = row.number,
      .comment = row.comment,
      .transferAccountId = row.transferAccountId,
      .transferAmount = row.transferAmount,
      .updatedAt = std::optional<QDateTime>(stamp),
  };
  if (isUpdate) {
    // A transfer keeps its receiving side's state; any other type has none.
    if (row.type != TransactionType::transfer) companion.transferState = std::optional<qint64>();
  } else {
    if (uid.has_value()) companion.uid = uid;
    if (row.fitid.has_value()) companion.fitid = row.fitid;
    if (row.plaidTransactionId.has_value()) companion.plaidTransactionId = row.plaidTransactionId;
    if (row.transferNumber.has_value()) companion.transferNumber = row.transferNumber;
    if (row.transferState.has_value()) companion.transferState = std::optional<qint64>(code(*row.transferState));
  }
  return companion;
}

QString elementText(const OrderedJson& element) {
  if (element.is_string()) return QString::fromStdString(element.get<std::string>());
  return QString::fromStdString(dumpJson(element));
}

void writeMarks(AppDatabase& db, TransactionContext& tx, const ChildrenClearedMarks& marks) {
  OrderedJson document = OrderedJson::object();
  for (const auto& [uid, kinds] : marks) {
    OrderedJson list = OrderedJson::array();
    for (const QString& kind : kinds) list.push_back(kind.toStdString());  // a set: already sorted
    document[uid.toStdString()] = std::move(list);
  }
  db.setSetting(tx, QString::fromLatin1(kChildrenClearedSetting), QString::fromStdString(dumpJson(document)));
}

// Replaces the child rows of a transaction in one transaction: marks `kind`
// when the edit empties rows that were there, deletes them all, lets
// `insertRows` write the new ones and re-stamps the transaction.
template <class InsertRows>
void replaceChildren(AppDatabase& db, TransactionContext& tx, qint64 transactionId, const TableBase& table,
                     const char* kind, bool emptied, const InsertRows& insertRows) {
  tx.transaction([&](TransactionContext& inner) {
    const QString sql = QStringLiteral("SELECT 1 FROM ") + internal::quotedIdentifier(table.sqlName()) +
                        QStringLiteral(" WHERE transaction_id = ? LIMIT 1");
    Statement select = inner.connection().prepare(sql);
    select.bind(1, transactionId);
    if (emptied && select.step()) markChildrenCleared(db, inner, transactionId, QString::fromLatin1(kind));
    table.deleteWhere(inner.connection(), u"transaction_id = ?", std::vector<SqlValue>{SqlValue(transactionId)});
    insertRows(inner.connection());
    touchTransactionUpdatedAt(db, inner, transactionId);
  });
}

// The currency code the rule compares: none without the account row.
std::optional<QString> currencyCodeOfAccount(TransactionContext& tx, qint64 accountId) {
  Statement select = tx.connection().prepare(
      R"(SELECT a."currency_id", c."code" FROM "accounts" a LEFT JOIN "currencies" c ON c."id" = a."currency_id" )"
      R"(WHERE a."id" = ?)");
  select.bind(1, accountId);
  if (!select.step()) return std::nullopt;
  const ResultRow row = select.row();
  if (row.isNull(0) || row.isNull(1)) return QStringLiteral("USD");
  return row.text(1).trimmed().toUpper();
}

}  // namespace

TradeCashEntryDeleteRefused::TradeCashEntryDeleteRefused(qint64 transactionId)
    : StateError("TradeCashEntryDeleteRefused(" + std::to_string(transactionId) + ")"),
      transactionId_(transactionId) {}

void assertTransferWithinPortfolio(AppDatabase& db, TransactionContext& tx, const NewTransaction& row) {
  if (row.type != TransactionType::transfer || !row.transferAccountId.has_value()) return;
  const std::optional<qint64> source = portfolioIdOfAccount(db, tx, row.accountId);
  const std::optional<qint64> destination = portfolioIdOfAccount(db, tx, *row.transferAccountId);
  if (source.has_value() && destination.has_value() && *source != *destination) {
    throw StateError(
        "A transfer must stay within one portfolio (source and destination are in different portfolios).");
  }
}

qint64 addTransaction(AppDatabase& db, TransactionContext& tx, const NewTransaction& row,
                      const std::optional<QString>& uid) {
  assertTransferWithinPortfolio(db, tx, row);
  const TransactionsTable& transactions = db.transactions();
  return db.writeStamped(tx, transactions, [&](const QDateTime& stamp) {
    return transactions.insert(tx.connection(), companionFor(row, stamp, false, uid));
  });
}

QFuture<qint64> addTransaction(AppDatabase& db, NewTransaction row, std::optional<QString> uid) {
  return db.transaction<qint64>([&db, row = std::move(row), uid = std::move(uid)](TransactionContext& tx) {
    return addTransaction(db, tx, row, uid);
  });
}

void updateTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId, const NewTransaction& row) {
  assertTransferWithinPortfolio(db, tx, row);
  const TransactionsTable& transactions = db.transactions();
  db.writeStamped(
      tx, transactions,
      [&](const QDateTime& stamp) {
        transactions.update(tx.connection(), companionFor(row, stamp, true, std::nullopt), kWhereTransactionId,
                            {SqlValue(transactionId)});
      },
      StampedRows{.ids = {transactionId}});
}

QFuture<void> updateTransaction(AppDatabase& db, qint64 transactionId, NewTransaction row) {
  return db.transaction<void>([&db, transactionId, row = std::move(row)](TransactionContext& tx) {
    updateTransaction(db, tx, transactionId, row);
  });
}

void replaceSplits(AppDatabase& db, TransactionContext& tx, qint64 transactionId, std::span<const SplitDraft> lines) {
  const TransactionSplitsTable& splits = db.transactionSplits();
  replaceChildren(db, tx, transactionId, splits, kSplitsCleared, lines.empty(), [&](Connection& connection) {
    for (const SplitDraft& line : lines) {
      splits.insert(connection, TransactionSplitsCompanion{.transactionId = transactionId,
                                                           .categoryId = line.categoryId,
                                                           .transferAccountId = line.transferAccountId,
                                                           .amount = line.amount,
                                                           .comment = line.comment});
    }
  });
}

QFuture<void> replaceSplits(AppDatabase& db, qint64 transactionId, std::vector<SplitDraft> lines) {
  return db.transaction<void>([&db, transactionId, lines = std::move(lines)](TransactionContext& tx) {
    replaceSplits(db, tx, transactionId, lines);
  });
}

void replaceTransactionTags(AppDatabase& db, TransactionContext& tx, qint64 transactionId,
                            std::span<const qint64> tagIds) {
  const TransactionTagsTable& links = db.transactionTags();
  replaceChildren(db, tx, transactionId, links, kTagsCleared, tagIds.empty(), [&](Connection& connection) {
    std::set<qint64> linked;
    for (const qint64 tagId : tagIds) {
      if (linked.insert(tagId).second) links.insert(connection, TransactionTagsCompanion::insert(transactionId, tagId));
    }
  });
}

QFuture<void> replaceTransactionTags(AppDatabase& db, qint64 transactionId, std::vector<qint64> tagIds) {
  return db.transaction<void>([&db, transactionId, tagIds = std::move(tagIds)](TransactionContext& tx) {
    replaceTransactionTags(db, tx, transactionId, tagIds);
  });
}

void setTransactionState(AppDatabase& db, TransactionContext& tx, qint64 transactionId, TransactionState state,
                         TransactionStateSides sides) {
  const TransactionsTable& transactions = db.transactions();
  const auto stored = static_cast<qint64>(code(state));
  db.writeStamped(
      tx, transactions,
      [&](const QDateTime& stamp) {
        TransactionsCompanion companion{.updatedAt = std::optional<QDateTime>(stamp)};
        if (sides.source) companion.state = stored;
        if (sides.transfer) companion.transferState = std::optional<qint64>(stored);
        transactions.update(tx.connection(), companion, kWhereTransactionId, {SqlValue(transactionId)});
      },
      StampedRows{.ids = {transactionId}});
}

QFuture<void> setTransactionState(AppDatabase& db, qint64 transactionId, TransactionState state,
                                  TransactionStateSides sides) {
  return db.transaction<void>([&db, transactionId, state, sides](TransactionContext& tx) {
    setTransactionState(db, tx, transactionId, state, sides);
  });
}

void touchTransactionUpdatedAt(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  const qint64 ids[] = {transactionId};
  touchTransactions(db, tx, ids);
}

void deleteTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  tx.transaction([&](TransactionContext& inner) {
    if (isCashEntryOfATrade(db, inner, transactionId)) throw TradeCashEntryDeleteRefused(transactionId);
    softDeleteTransaction(db, inner, transactionId);
  });
}

QFuture<void> deleteTransaction(AppDatabase& db, qint64 transactionId) {
  return db.transaction<void>(
      [&db, transactionId](TransactionContext& tx) { deleteTransaction(db, tx, transactionId); });
}

void softDeleteTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  const TransactionsTable& transactions = db.transactions();
  db.writeStamped(
      tx, transactions,
      [&](const QDateTime& stamp) {
        transactions.update(tx.connection(), TransactionsCompanion{.deletedAt = std::optional<QDateTime>(stamp)},
                            kWhereTransactionId, {SqlValue(transactionId)});
      },
      StampedRows{.ids = {transactionId}});
}

void restoreTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  const TransactionsTable& transactions = db.transactions();
  db.writeStamped(
      tx, transactions,
      [&](const QDateTime& stamp) {
        transactions.update(tx.connection(),
                            TransactionsCompanion{.updatedAt = std::optional<QDateTime>(stamp),
                                                  .deletedAt = std::optional<QDateTime>()},
                            kWhereTransactionId, {SqlValue(transactionId)});
      },
      StampedRows{.ids = {transactionId}});
}

QFuture<void> restoreTransaction(AppDatabase& db, qint64 transactionId) {
  return db.transaction<void>(
      [&db, transactionId](TransactionContext& tx) { restoreTransaction(db, tx, transactionId); });
}

bool isCashEntryOfATrade(AppDatabase& /*db*/, TransactionContext& tx, qint64 transactionId) {
  return anyRow(tx,
                R"(SELECT 1 FROM "investment_transactions" WHERE "linked_transaction_id" = ? )"
                R"(AND "deleted_at" IS NULL LIMIT 1)",
                transactionId);
}

QFuture<bool> isCashEntryOfATrade(AppDatabase& db, qint64 transactionId) {
  return db.transaction<bool>(
      [&db, transactionId](TransactionContext& tx) { return isCashEntryOfATrade(db, tx, transactionId); });
}

std::optional<qint64> portfolioIdOfAccount(AppDatabase& /*db*/, TransactionContext& tx, qint64 accountId) {
  CachedStatement select = tx.connection().prepareCached(R"(SELECT "portfolio_id" FROM "accounts" WHERE "id" = ?)");
  select->bind(1, accountId);
  if (!select->step() || select->row().isNull(0)) return std::nullopt;
  return select->row().integer(0);
}

QFuture<std::optional<qint64>> portfolioIdOfAccount(AppDatabase& db, qint64 accountId) {
  return db.transaction<std::optional<qint64>>(
      [&db, accountId](TransactionContext& tx) { return portfolioIdOfAccount(db, tx, accountId); });
}

bool accountsShareCurrency(AppDatabase& /*db*/, TransactionContext& tx, qint64 firstAccountId,
                           qint64 secondAccountId) {
  const std::optional<QString> first = currencyCodeOfAccount(tx, firstAccountId);
  return first.has_value() && first == currencyCodeOfAccount(tx, secondAccountId);
}

QFuture<bool> accountsShareCurrency(AppDatabase& db, qint64 firstAccountId, qint64 secondAccountId) {
  return db.transaction<bool>([&db, firstAccountId, secondAccountId](TransactionContext& tx) {
    return accountsShareCurrency(db, tx, firstAccountId, secondAccountId);
  });
}

std::map<QString, qint64> idsByUid(AppDatabase& /*db*/, TransactionContext& tx, const TableBase& table,
                                   std::span<const QString> uids) {
  std::vector<QString> distinct;
  std::set<QString> seen;
  for (const QString& uid : uids) {
    if (seen.insert(uid).second) distinct.push_back(uid);
  }
  std::map<QString, qint64> ids;
  const QString name = internal::quotedIdentifier(table.sqlName());
  for (std::size_t start = 0; start < distinct.size(); start += internal::kInListLimit) {
    const std::size_t count = std::min(internal::kInListLimit, distinct.size() - start);
    Statement select = tx.connection().prepare(QStringLiteral("SELECT id, uid FROM ") + name +
                                               QStringLiteral(" WHERE uid IN (") + internal::placeholders(count) +
                                               QLatin1Char(')'));
    for (std::size_t i = 0; i < count; ++i) select.bind(static_cast<int>(i + 1), distinct[start + i]);
    while (select.step()) ids.emplace(select.row().text(1), select.row().integer(0));
  }
  return ids;
}

std::map<QString, qint64> idsByUid(AppDatabase& db, TransactionContext& tx, const QString& tableName,
                                   std::span<const QString> uids) {
  const TableBase* table = db.findTable(tableName);
  if (table != nullptr && table->spec().indexOf("id") >= 0 && table->spec().indexOf("uid") >= 0) {
    return idsByUid(db, tx, *table, uids);
  }
  throw ArgumentValueError("table", "must name a document table with ids and uids", tableName.toStdString());
}

ChildrenClearedMarks childrenClearedMarks(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> stored = db.getSetting(tx, QString::fromLatin1(kChildrenClearedSetting));
  if (!stored.has_value() || stored->isEmpty()) return {};
  const OrderedJson document = parseOrderedJson(stored->toStdString());
  if (document.is_discarded() || !document.is_object()) return {};
  ChildrenClearedMarks marks;
  for (const auto& [key, value] : document.items()) {
    if (!value.is_array()) continue;
    std::set<QString> kinds;
    for (const OrderedJson& element : value) kinds.insert(elementText(element));
    marks.emplace_back(QString::fromStdString(key), std::move(kinds));
  }
  return marks;
}

QFuture<ChildrenClearedMarks> childrenClearedMarks(AppDatabase& db) {
  return db.transaction<ChildrenClearedMarks>([&db](TransactionContext& tx) { return childrenClearedMarks(db, tx); });
}

void markChildrenCleared(AppDatabase& db, TransactionContext& tx, qint64 transactionId, const QString& kind) {
  Statement select = tx.connection().prepare(R"(SELECT "uid" FROM "transactions" WHERE "id" = ?)");
  select.bind(1, transactionId);
  if (!select.step() || select.row().isNull(0)) return;
  const QString uid = select.row().text(0);
  ChildrenClearedMarks marks = childrenClearedMarks(db, tx);
  const auto entry = std::find_if(marks.begin(), marks.end(), [&](const auto& mark) { return mark.first == uid; });
  if (entry == marks.end()) {
    marks.emplace_back(uid, std::set<QString>{kind});
  } else {
    entry->second.insert(kind);
  }
  writeMarks(db, tx, marks);
}

void clearChildrenMarks(AppDatabase& db, TransactionContext& tx, std::span<const QString> uids) {
  ChildrenClearedMarks marks = childrenClearedMarks(db, tx);
  const std::set<QString> removed(uids.begin(), uids.end());
  const std::size_t before = marks.size();
  std::erase_if(marks, [&](const auto& mark) { return removed.contains(mark.first); });
  if (marks.size() == before) return;
  if (marks.empty()) {
    db.clearSetting(tx, QString::fromLatin1(kChildrenClearedSetting));
  } else {
    writeMarks(db, tx, marks);
  }
}

QFuture<void> clearChildrenMarks(AppDatabase& db, QStringList uids) {
  return db.transaction<void>([&db, uids = std::move(uids)](TransactionContext& tx) {
    const std::vector<QString> list(uids.begin(), uids.end());
    clearChildrenMarks(db, tx, list);
  });
}

}  // namespace pv
