#include "database/access/lists/trash.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "core/decimal.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/reference_rewrites.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/schema/schedule_children.h"
#include "database/stamps/tombstones.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/category_learning_rules_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

const QString kWherePurgedId = QStringLiteral(R"("id" = ?)");

StampedRows everyTableRow() {
  StampedRows rows;
  rows.everyRow = true;
  return rows;
}

void collect(TransactionContext& tx, std::string_view sql, std::set<qint64>& into) {
  for (const qint64 id : internal::idsOf(tx, sql)) into.insert(id);
}

// Of the ids, those whose row is soft-deleted, one read per IN list, each
// list then made live in one stamped write.
template <class TableT>
void restoreDeleted(AppDatabase& db, TransactionContext& tx, const TableT& table, std::span<const qint64> ids) {
  tx.transaction([&](TransactionContext& inner) {
    for (const std::span<const qint64> chunk : internal::inListChunks(ids)) {
      const std::vector<qint64> deleted =
          internal::idsIn(inner,
                          QStringLiteral(R"(SELECT "id" FROM %2 WHERE "deleted_at" IS NOT NULL AND "id" IN (%1))")
                              .arg(QStringLiteral("%1"), internal::quotedIdentifier(table.sqlName())),
                          chunk);
      if (deleted.empty()) continue;
      StampedRows rows;
      rows.ids = deleted;
      internal::updateStampedWhereIn(db, inner, table, std::move(rows), QStringLiteral("id"), deleted,
                                     [](const QDateTime& stamp) {
                                       typename TableT::CompanionType changes;
                                       changes.updatedAt = std::optional<QDateTime>(stamp);
                                       changes.deletedAt = std::optional<QDateTime>();
                                       return changes;
                                     });
    }
  });
}

// Every row of `table` whose `column` is `id` loses the reference, in one
// stamped write over the whole table.
template <class TableT, class Changes>
void clearStamped(AppDatabase& db, TransactionContext& tx, const TableT& table, const char* column, qint64 id,
                  Changes&& changesAt) {
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        (void)table.update(tx.connection(), std::forward<Changes>(changesAt)(stamp),
                           internal::quotedIdentifier(QLatin1String(column)) + QStringLiteral(" = ?"),
                           {SqlValue(id)});
      },
      everyTableRow());
}

// Queues the deletion of the rows `where` selects, then deletes them.
template <class TableT>
void deleteQueued(AppDatabase& db, TransactionContext& tx, const TableT& table, const QString& recordType,
                  const QString& where, qint64 id) {
  const std::vector<SqlValue> arguments{SqlValue(id)};
  queueTombstonesFor(db, tx, recordType, table, where, arguments);
  (void)table.deleteWhere(tx.connection(), where, arguments);
}

Watch<std::vector<Payee>> deletedPayeesWatch(AppDatabase& db) {
  return rowsWatch<Payee>(db, {QStringLiteral("payees")},
                          QStringLiteral(R"(SELECT * FROM "payees" WHERE "deleted_at" IS NOT NULL )"
                                         R"(ORDER BY "deleted_at" DESC, "id" DESC)"),
                          {}, [](AppDatabase& d) -> const PayeesTable& { return d.payees(); });
}

Watch<std::vector<Category>> deletedCategoriesWatch(AppDatabase& db) {
  return rowsWatch<Category>(db, {QStringLiteral("categories")},
                             QStringLiteral(R"(SELECT * FROM "categories" WHERE "deleted_at" IS NOT NULL )"
                                            R"(ORDER BY "deleted_at" DESC, "id" DESC)"),
                             {}, [](AppDatabase& d) -> const CategoriesTable& { return d.categories(); });
}

}  // namespace

std::vector<qint64> unusedPayeeIds(AppDatabase&, TransactionContext& tx) {
  std::set<qint64> used;
  collect(tx, R"(SELECT DISTINCT "payee_id" FROM "transactions" WHERE "payee_id" IS NOT NULL)", used);
  collect(tx, R"(SELECT DISTINCT "payee_id" FROM "scheduled_transactions" WHERE "payee_id" IS NOT NULL)", used);
  std::vector<qint64> unused;
  for (const qint64 id : internal::idsOf(
           tx, R"(SELECT "id" FROM "payees" WHERE "deleted_at" IS NULL AND "is_active" = 1 ORDER BY "id")")) {
    if (!used.contains(id)) unused.push_back(id);
  }
  return unused;
}

QFuture<std::vector<qint64>> unusedPayeeIds(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>([&db](TransactionContext& tx) { return unusedPayeeIds(db, tx); });
}

std::vector<qint64> deleteUnusedPayees(AppDatabase& db, TransactionContext& tx) {
  return tx.transaction([&](TransactionContext& inner) {
    const std::vector<qint64> unused = unusedPayeeIds(db, inner);
    softDeleteLiveRowsStamped(db, inner, db.payees(), unused);
    return unused;
  });
}

QFuture<std::vector<qint64>> deleteUnusedPayees(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>([&db](TransactionContext& tx) { return deleteUnusedPayees(db, tx); });
}

std::vector<qint64> unusedCategoryIds(AppDatabase&, TransactionContext& tx) {
  std::set<qint64> used;
  collect(tx, R"(SELECT DISTINCT "category_id" FROM "transactions" WHERE "category_id" IS NOT NULL)", used);
  collect(tx, R"(SELECT DISTINCT "category_id" FROM "transaction_splits" WHERE "category_id" IS NOT NULL)", used);
  collect(tx, R"(SELECT DISTINCT "category_id" FROM "scheduled_transactions" WHERE "category_id" IS NOT NULL)",
          used);

  struct Row {
    qint64 id;
    QString lowerName;
    bool live;
    bool budgeted;
  };
  std::vector<Row> categories;
  std::map<QString, qint64> idByUid;
  {
    Statement select = tx.connection().prepare(
        R"(SELECT "id", "name", "uid", "budget_limit", "deleted_at" IS NULL FROM "categories" ORDER BY "id")");
    while (select.step()) {
      const ResultRow& row = select.row();
      const qint64 id = row.integer(0);
      if (!row.isNull(2)) idByUid.emplace(row.text(2), id);
      // A limit that does not read as a number is kept, as a limit would be.
      const std::optional<Decimal> limit =
          row.isNull(3) ? std::optional<Decimal>(Decimal()) : Decimal::parse(QStringView(row.text(3)));
      categories.push_back({id, row.text(1).toLower(), row.integer(4) != 0, !limit || !limit->isZero()});
    }
  }
  {
    Statement select =
        tx.connection().prepare(R"(SELECT "children" FROM "scheduled_transactions" WHERE "children" IS NOT NULL)");
    while (select.step()) {
      const ScheduleChildrenRead read = readScheduleChildren(select.row().text(0));
      const ScheduleChildren* children = std::get_if<ScheduleChildren>(&read);
      if (children == nullptr) continue;
      for (const ScheduleChildLine& line : children->lines) {
        if (!line.categoryUid) continue;
        if (const auto found = idByUid.find(*line.categoryUid); found != idByUid.end()) used.insert(found->second);
      }
    }
  }
  std::set<qint64> kept = used;
  for (const Row& row : categories) {
    if (row.budgeted) kept.insert(row.id);
  }
  collect(tx,
          R"(SELECT DISTINCT "category_id" FROM "budget_limit_history" WHERE "deleted_at" IS NULL)", kept);
  collect(tx, R"(SELECT DISTINCT "default_category_id" FROM "payees" WHERE "default_category_id" IS NOT NULL)",
          kept);

  std::vector<QString> keptNames;
  for (const Row& row : categories) {
    if (kept.contains(row.id)) keptNames.push_back(row.lowerName);
  }
  std::vector<qint64> unused;
  for (const Row& row : categories) {
    if (!row.live || kept.contains(row.id)) continue;
    const QString prefix = row.lowerName + QLatin1Char(':');
    bool parent = false;
    for (const QString& name : keptNames) {
      if (name.startsWith(prefix)) {
        parent = true;
        break;
      }
    }
    if (!parent) unused.push_back(row.id);
  }
  return unused;
}

QFuture<std::vector<qint64>> unusedCategoryIds(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>([&db](TransactionContext& tx) { return unusedCategoryIds(db, tx); });
}

std::vector<qint64> deleteUnusedCategories(AppDatabase& db, TransactionContext& tx) {
  return tx.transaction([&](TransactionContext& inner) {
    const std::vector<qint64> unused = unusedCategoryIds(db, inner);
    softDeleteLiveRowsStamped(db, inner, db.categories(), unused);
    return unused;
  });
}

QFuture<std::vector<qint64>> deleteUnusedCategories(AppDatabase& db) {
  return db.transaction<std::vector<qint64>>(
      [&db](TransactionContext& tx) { return deleteUnusedCategories(db, tx); });
}

void restorePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> payeeIds) {
  restoreDeleted(db, tx, db.payees(), payeeIds);
}

QFuture<void> restorePayees(AppDatabase& db, std::vector<qint64> payeeIds) {
  return db.transaction<void>(
      [&db, ids = std::move(payeeIds)](TransactionContext& tx) { restorePayees(db, tx, ids); });
}

void restoreCategories(AppDatabase& db, TransactionContext& tx, std::span<const qint64> categoryIds) {
  restoreDeleted(db, tx, db.categories(), categoryIds);
}

QFuture<void> restoreCategories(AppDatabase& db, std::vector<qint64> categoryIds) {
  return db.transaction<void>(
      [&db, ids = std::move(categoryIds)](TransactionContext& tx) { restoreCategories(db, tx, ids); });
}

void restorePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId) {
  restoreRowStamped(db, tx, db.payees(), payeeId);
}

QFuture<void> restorePayee(AppDatabase& db, qint64 payeeId) {
  return db.transaction<void>([&db, payeeId](TransactionContext& tx) { restorePayee(db, tx, payeeId); });
}

void restoreCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId) {
  restoreRowStamped(db, tx, db.categories(), categoryId);
}

QFuture<void> restoreCategory(AppDatabase& db, qint64 categoryId) {
  return db.transaction<void>([&db, categoryId](TransactionContext& tx) { restoreCategory(db, tx, categoryId); });
}

void purgePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId) {
  tx.transaction([&](TransactionContext& inner) {
    clearStamped(db, inner, db.transactions(), "payee_id", payeeId, [](const QDateTime& stamp) {
      return TransactionsCompanion{.payeeId = std::optional<qint64>(), .updatedAt = std::optional<QDateTime>(stamp)};
    });
    clearStamped(db, inner, db.scheduledTransactions(), "payee_id", payeeId, [](const QDateTime& stamp) {
      return ScheduledTransactionsCompanion{.payeeId = std::optional<qint64>(),
                                            .updatedAt = std::optional<QDateTime>(stamp)};
    });
    deleteQueued(db, inner, db.categoryLearningRules(), QStringLiteral("CategoryLearningRule"),
                 QStringLiteral(R"("payee_id" = ?)"), payeeId);
    (void)db.payees().deleteWhere(inner.connection(), kWherePurgedId, std::vector<SqlValue>{SqlValue(payeeId)});
  });
}

QFuture<void> purgePayee(AppDatabase& db, qint64 payeeId) {
  return db.transaction<void>([&db, payeeId](TransactionContext& tx) { purgePayee(db, tx, payeeId); });
}

void purgeCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId) {
  tx.transaction([&](TransactionContext& inner) {
    std::optional<QString> categoryUid;
    {
      Statement select = inner.connection().prepare(R"(SELECT "uid" FROM "categories" WHERE "id" = ?)");
      select.bind(1, categoryId);
      if (select.step() && !select.row().isNull(0)) categoryUid = select.row().text(0);
    }
    if (categoryUid) {
      const QString uid = *categoryUid;
      ScheduleChildrenRewrite rewrite;
      rewrite.category = [&uid](const QString& k) -> std::optional<QString> {
        if (k == uid) return std::nullopt;
        return k;
      };
      for (const ScheduleNaming& naming : schedulesNaming(db, inner, uid)) {
        if (const std::optional<RewrittenScheduleChildren> rewritten =
                rewriteScheduleChildren(naming.row.children, rewrite)) {
          writeScheduleChildren(db, inner, naming.row.id, rewritten->stored);
        }
      }
    }
    clearStamped(db, inner, db.transactions(), "category_id", categoryId, [](const QDateTime& stamp) {
      return TransactionsCompanion{.categoryId = std::optional<qint64>(),
                                   .updatedAt = std::optional<QDateTime>(stamp)};
    });
    const std::vector<qint64> parents = internal::idsOf(
        inner, R"(SELECT DISTINCT "transaction_id" FROM "transaction_splits" WHERE "category_id" = ? ORDER BY 1)",
        {SqlValue(categoryId)});
    if (!parents.empty()) {
      (void)db.transactionSplits().update(inner.connection(),
                                          TransactionSplitsCompanion{.categoryId = std::optional<qint64>()},
                                          u"\"category_id\" = ?", {SqlValue(categoryId)});
      touchTransactions(db, inner, parents);
    }
    clearStamped(db, inner, db.scheduledTransactions(), "category_id", categoryId, [](const QDateTime& stamp) {
      return ScheduledTransactionsCompanion{.categoryId = std::optional<qint64>(),
                                            .updatedAt = std::optional<QDateTime>(stamp)};
    });
    clearStamped(db, inner, db.payees(), "default_category_id", categoryId, [](const QDateTime& stamp) {
      return PayeesCompanion{.defaultCategoryId = std::optional<qint64>(),
                             .updatedAt = std::optional<QDateTime>(stamp)};
    });
    deleteQueued(db, inner, db.categoryLearningRules(), QStringLiteral("CategoryLearningRule"),
                 QStringLiteral(R"("category_id" = ?)"), categoryId);
    deleteQueued(db, inner, db.budgetLimitHistory(), QStringLiteral("BudgetLimitHistory"),
                 QStringLiteral(R"("category_id" = ?)"), categoryId);
    (void)db.categories().deleteWhere(inner.connection(), kWherePurgedId, std::vector<SqlValue>{SqlValue(categoryId)});
  });
}

QFuture<void> purgeCategory(AppDatabase& db, qint64 categoryId) {
  return db.transaction<void>([&db, categoryId](TransactionContext& tx) { purgeCategory(db, tx, categoryId); });
}

Watch<std::vector<Payee>> watchDeletedPayees(AppDatabase& db) { return deletedPayeesWatch(db); }

Watch<std::vector<Category>> watchDeletedCategories(AppDatabase& db) { return deletedCategoriesWatch(db); }

}  // namespace pv
