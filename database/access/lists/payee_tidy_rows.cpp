#include "database/access/lists/payee_tidy_rows.h"

#include <QDateTime>

#include <algorithm>
#include <set>

#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/tables/category_learning_rules_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

std::optional<qint64> integerOrNone(const ResultRow& row, int index) {
  return row.isNull(index) ? std::nullopt : std::optional<qint64>(row.integer(index));
}

QString textOrEmpty(const ResultRow& row, int index) { return row.isNull(index) ? QString() : row.text(index); }

// `sql` with "%1" standing for an IN list of `ids`, run once per list; `read`
// sees every row.
template <class Read>
void eachRowIn(TransactionContext& tx, const char* sql, std::span<const qint64> ids, Read&& read) {
  const QString text = QString::fromLatin1(sql);
  for (const std::span<const qint64> chunk : internal::inListChunks(ids)) {
    Statement select = tx.connection().prepare(text.arg(internal::placeholders(chunk.size())));
    const std::vector<SqlValue> arguments = internal::idValues(chunk);
    select.bindAll(arguments);
    while (select.step()) read(select.row());
  }
}

std::vector<PayeeReference> referencesOf(TransactionContext& tx, const char* sql, std::span<const qint64> payeeIds) {
  std::vector<PayeeReference> found;
  eachRowIn(tx, sql, payeeIds, [&](const ResultRow& row) { found.push_back({row.integer(0), row.integer(1)}); });
  // Each list comes back in id order; across lists too.
  std::sort(found.begin(), found.end(), [](const PayeeReference& a, const PayeeReference& b) { return a.id < b.id; });
  return found;
}

template <class TableT, class Companion>
qint64 moveStamped(AppDatabase& db, TransactionContext& tx, const TableT& table, std::span<const PayeeMove> moves) {
  if (moves.empty()) return 0;
  StampedRows rows;
  rows.everyRow = true;
  return db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        qint64 written = 0;
        for (const PayeeMove& move : moves) {
          const Companion changes{.payeeId = move.to, .updatedAt = std::optional<QDateTime>(stamp)};
          written += move.onlyFrom
                         ? table.update(tx.connection(), changes, u"\"id\" = ? AND \"payee_id\" = ?",
                                        {SqlValue(move.id), SqlValue(*move.onlyFrom)})
                         : table.update(tx.connection(), changes, u"\"id\" = ?", {SqlValue(move.id)});
        }
        return written;
      },
      rows);
}

}  // namespace

PayeeTidyInputs readPayeeTidyInputs(Connection& connection) {
  PayeeTidyInputs inputs;
  std::map<qint64, qint64> counts;
  {
    Statement select = connection.prepare(
        "SELECT payee_id AS p, COUNT(*) AS c FROM transactions WHERE deleted_at IS NULL AND payee_id IS NOT NULL "
        "GROUP BY payee_id");
    while (select.step()) counts.emplace(select.row().integer(0), select.row().integer(1));
  }
  {
    Statement select = connection.prepare(
        R"(SELECT "id", "name" FROM "payees" WHERE "deleted_at" IS NULL AND "is_active" = 1 ORDER BY "id")");
    while (select.step()) {
      const qint64 id = select.row().integer(0);
      const auto count = counts.find(id);
      inputs.payees.push_back({id, select.row().text(1), count == counts.end() ? 0 : count->second});
    }
  }
  {
    Statement select = connection.prepare(
        "SELECT id, payee_id, comment FROM transactions WHERE deleted_at IS NULL AND payee_id IS NOT NULL ORDER BY id");
    while (select.step()) {
      const ResultRow& row = select.row();
      inputs.transactions.push_back({row.integer(0), row.integer(1), textOrEmpty(row, 2)});
    }
  }
  {
    Statement select = connection.prepare(R"(SELECT "value" FROM "settings" WHERE "key" = ?)");
    select.bind(1, QString(settingKeys::kLegacyImportPayload));
    if (select.step() && !select.row().isNull(0)) inputs.legacyPayload = select.row().text(0);
  }
  return inputs;
}

std::map<qint64, PayeeTidyPayeeRow> payeeTidyPayeeRows(TransactionContext& tx) {
  std::map<qint64, PayeeTidyPayeeRow> rows;
  Statement select =
      tx.connection().prepare(R"(SELECT "id", "name", "is_active", "default_category_id" FROM "payees")");
  while (select.step()) {
    const ResultRow& row = select.row();
    rows.emplace(row.integer(0),
                 PayeeTidyPayeeRow{row.integer(0), textOrEmpty(row, 1), row.integer(2) != 0, integerOrNone(row, 3)});
  }
  return rows;
}

std::map<qint64, QString> payeeNamesById(Connection& connection) {
  std::map<qint64, QString> names;
  Statement select = connection.prepare(R"(SELECT "id", "name" FROM "payees")");
  while (select.step()) names.emplace(select.row().integer(0), textOrEmpty(select.row(), 1));
  return names;
}

std::map<QString, qint64> liveCategoryIdsByName(TransactionContext& tx) {
  std::map<QString, qint64> ids;
  Statement select =
      tx.connection().prepare(R"(SELECT "id", "name" FROM "categories" WHERE "deleted_at" IS NULL ORDER BY "id")");
  while (select.step()) ids.insert_or_assign(select.row().text(1), select.row().integer(0));
  return ids;
}

std::map<qint64, PayeeTidyTransactionRow> payeeTidyTransactionRows(TransactionContext& tx,
                                                                   std::span<const qint64> ids) {
  std::map<qint64, PayeeTidyTransactionRow> rows;
  eachRowIn(tx, R"(SELECT "id", "payee_id", "comment" FROM "transactions" WHERE "id" IN (%1))", ids,
            [&](const ResultRow& row) {
              rows.insert_or_assign(row.integer(0),
                                    PayeeTidyTransactionRow{integerOrNone(row, 1), textOrEmpty(row, 2)});
            });
  return rows;
}

std::vector<PayeeReference> liveSchedulesOfPayees(TransactionContext& tx, std::span<const qint64> payeeIds) {
  return referencesOf(tx,
                      R"(SELECT "id", "payee_id" FROM "scheduled_transactions" )"
                      R"(WHERE "deleted_at" IS NULL AND "payee_id" IN (%1) ORDER BY "id")",
                      payeeIds);
}

std::vector<PayeeReference> liveLearningRulesOfPayees(TransactionContext& tx, std::span<const qint64> payeeIds) {
  return referencesOf(tx,
                      R"(SELECT "id", "payee_id" FROM "category_learning_rules" )"
                      R"(WHERE "deleted_at" IS NULL AND "payee_id" IN (%1) ORDER BY "id")",
                      payeeIds);
}

std::vector<qint64> missingPayees(TransactionContext& tx, std::span<const qint64> payeeIds) {
  std::set<qint64> present;
  eachRowIn(tx, R"(SELECT "id" FROM "payees" WHERE "id" IN (%1))", payeeIds,
            [&](const ResultRow& row) { present.insert(row.integer(0)); });
  std::vector<qint64> missing;
  for (const qint64 id : payeeIds) {
    if (!present.contains(id)) missing.push_back(id);
  }
  return missing;
}

void writePayeeTidyPayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeTidyPayeeUpdate> updates) {
  if (updates.empty()) return;
  const PayeesTable& payees = db.payees();
  StampedRows rows;
  rows.everyRow = true;
  db.writeStamped(
      tx, payees,
      [&](const QDateTime& stamp) {
        for (const PayeeTidyPayeeUpdate& update : updates) {
          PayeesCompanion changes{.updatedAt = std::optional<QDateTime>(stamp)};
          if (update.name) changes.name = *update.name;
          if (update.isActive) changes.isActive = *update.isActive;
          if (update.defaultCategoryId) changes.defaultCategoryId = *update.defaultCategoryId;
          (void)payees.update(tx.connection(), changes, u"\"id\" = ?", {SqlValue(update.id)});
        }
      },
      rows);
}

qint64 writePayeeTidyTransactions(AppDatabase& db, TransactionContext& tx,
                                  std::span<const PayeeTidyTransactionUpdate> updates) {
  if (updates.empty()) return 0;
  const TransactionsTable& transactions = db.transactions();
  StampedRows rows;
  rows.everyRow = true;
  return db.writeStamped(
      tx, transactions,
      [&](const QDateTime& stamp) {
        qint64 written = 0;
        for (const PayeeTidyTransactionUpdate& update : updates) {
          TransactionsCompanion changes{.updatedAt = std::optional<QDateTime>(stamp)};
          if (update.payeeId) changes.payeeId = *update.payeeId;
          if (update.comment) changes.comment = *update.comment;
          written += transactions.update(tx.connection(), changes, u"\"id\" = ?", {SqlValue(update.id)});
        }
        return written;
      },
      rows);
}

qint64 moveSchedulePayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeMove> moves) {
  return moveStamped<ScheduledTransactionsTable, ScheduledTransactionsCompanion>(db, tx, db.scheduledTransactions(),
                                                                                  moves);
}

qint64 moveLearningRulePayees(AppDatabase& db, TransactionContext& tx, std::span<const PayeeMove> moves) {
  return moveStamped<CategoryLearningRulesTable, CategoryLearningRulesCompanion>(db, tx, db.categoryLearningRules(),
                                                                                  moves);
}

}  // namespace pv
