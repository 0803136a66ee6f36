#include "database/access/lists/payees_and_categories.h"

#include <utility>

#include "core/enums.h"
#include "database/access/get_or_create.h"
#include "database/access/rows_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"

namespace pv {
namespace {

const QString kWhereRowId = QStringLiteral("id = ?");

// One stamped write of the row `id`: `changes` gets the stamp.
template <class TableType, class Changes>
void updateRow(AppDatabase& db, TransactionContext& tx, const TableType& table, qint64 id, const Changes& changes) {
  StampedRows rows;
  rows.ids = {id};
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) { table.update(tx.connection(), changes(stamp), kWhereRowId, {SqlValue(id)}); },
      rows);
}

std::optional<QString> trimmedOrNone(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The id of the first row the query gives for `name`, or none.
std::optional<qint64> idFor(TransactionContext& tx, std::string_view sql, const QString& name) {
  CachedStatement select = tx.connection().prepareCached(sql);
  select->bind(1, name);
  if (!select->step()) return std::nullopt;
  return select->row().integer(0);
}

Watch<std::vector<Payee>> payeesWatch(AppDatabase& db, const QString& where, std::vector<SqlValue> arguments) {
  return rowsWatch<Payee>(db, {QStringLiteral("payees")},
                          QStringLiteral(R"(SELECT * FROM "payees" WHERE )") + where +
                              QStringLiteral(R"( ORDER BY "name", "id")"),
                          std::move(arguments), [](AppDatabase& d) -> const PayeesTable& { return d.payees(); });
}

Watch<std::vector<Category>> categoriesWatch(AppDatabase& db, const QString& where, std::vector<SqlValue> arguments) {
  return rowsWatch<Category>(db, {QStringLiteral("categories")},
                             QStringLiteral(R"(SELECT * FROM "categories" WHERE )") + where +
                                 QStringLiteral(R"( ORDER BY "name", "id")"),
                             std::move(arguments),
                             [](AppDatabase& d) -> const CategoriesTable& { return d.categories(); });
}

// The get-or-create `body` of the trimmed name in a transaction of its own,
// joined with the one running under the key `prefix` + name.
QFuture<qint64> guardedByName(AppDatabase& db, const QString& prefix, const QString& name,
                              qint64 (*body)(AppDatabase&, TransactionContext&, const QString&)) {
  const QString trimmed = name.trimmed();
  return lockedGetOrCreate(db, prefix + trimmed, [&db, trimmed, body](auto after) {
    return db.transaction<qint64>([&db, trimmed, body](TransactionContext& tx) { return body(db, tx, trimmed); },
                                  std::move(after));
  });
}

const QString kLiveInPortfolio = QStringLiteral(R"(("portfolio_id" IS NULL OR "portfolio_id" = ?) )"
                                                R"(AND "deleted_at" IS NULL)");

}  // namespace

qint64 getOrCreatePayee(AppDatabase& db, TransactionContext& tx, const QString& name) {
  const QString trimmed = name.trimmed();
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    if (const std::optional<qint64> active = idFor(
            inner, R"(SELECT "id" FROM "payees" WHERE "name" = ? AND "is_active" = 1 AND "deleted_at" IS NULL LIMIT 1)",
            trimmed)) {
      return *active;
    }
    if (const std::optional<qint64> inactive =
            idFor(inner,
                  R"(SELECT "id" FROM "payees" WHERE "name" = ? AND "is_active" = 0 AND "deleted_at" IS NULL )"
                  R"(ORDER BY "id" LIMIT 1)",
                  trimmed)) {
      setPayeeActive(db, inner, *inactive, true);
      return *inactive;
    }
    const PayeesTable& payees = db.payees();
    return db.writeStamped(inner, payees, [&](const QDateTime& stamp) {
      return payees.insert(inner.connection(),
                           PayeesCompanion::insert(trimmed, {.updatedAt = std::optional<QDateTime>(stamp)}));
    });
  });
}

QFuture<qint64> getOrCreatePayee(AppDatabase& db, const QString& name) {
  return guardedByName(db, QStringLiteral("payee:"), name, &getOrCreatePayee);
}

qint64 getOrCreateCategory(AppDatabase& db, TransactionContext& tx, const QString& name) {
  const QString trimmed = name.trimmed();
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    if (const std::optional<qint64> live =
            idFor(inner, R"(SELECT "id" FROM "categories" WHERE "name" = ? AND "deleted_at" IS NULL LIMIT 1)", trimmed)) {
      return *live;
    }
    const CategoriesTable& categories = db.categories();
    return db.writeStamped(inner, categories, [&](const QDateTime& stamp) {
      return categories.insert(inner.connection(),
                               CategoriesCompanion::insert(trimmed, {.updatedAt = std::optional<QDateTime>(stamp)}));
    });
  });
}

QFuture<qint64> getOrCreateCategory(AppDatabase& db, const QString& name) {
  return guardedByName(db, QStringLiteral("category:"), name, &getOrCreateCategory);
}

void setPayeeActive(AppDatabase& db, TransactionContext& tx, qint64 payeeId, bool active) {
  updateRow(db, tx, db.payees(), payeeId, [active](const QDateTime& stamp) {
    return PayeesCompanion{.isActive = active, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setPayeeActive(AppDatabase& db, qint64 payeeId, bool active) {
  return db.transaction<void>(
      [&db, payeeId, active](TransactionContext& tx) { setPayeeActive(db, tx, payeeId, active); });
}

void deletePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId) {
  updateRow(db, tx, db.payees(), payeeId, [](const QDateTime& stamp) {
    return PayeesCompanion{.deletedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> deletePayee(AppDatabase& db, qint64 payeeId) {
  return db.transaction<void>([&db, payeeId](TransactionContext& tx) { deletePayee(db, tx, payeeId); });
}

void setPayeeDefaultCategory(AppDatabase& db, TransactionContext& tx, qint64 payeeId,
                             std::optional<qint64> categoryId) {
  updateRow(db, tx, db.payees(), payeeId, [categoryId](const QDateTime& stamp) {
    return PayeesCompanion{.defaultCategoryId = categoryId, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setPayeeDefaultCategory(AppDatabase& db, qint64 payeeId, std::optional<qint64> categoryId) {
  return db.transaction<void>(
      [&db, payeeId, categoryId](TransactionContext& tx) { setPayeeDefaultCategory(db, tx, payeeId, categoryId); });
}

void setPayeePortfolio(AppDatabase& db, TransactionContext& tx, qint64 payeeId, std::optional<qint64> portfolioId) {
  updateRow(db, tx, db.payees(), payeeId, [portfolioId](const QDateTime& stamp) {
    return PayeesCompanion{.portfolioId = portfolioId, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setPayeePortfolio(AppDatabase& db, qint64 payeeId, std::optional<qint64> portfolioId) {
  return db.transaction<void>(
      [&db, payeeId, portfolioId](TransactionContext& tx) { setPayeePortfolio(db, tx, payeeId, portfolioId); });
}

void renamePayee(AppDatabase& db, TransactionContext& tx, qint64 payeeId, const QString& name) {
  updateRow(db, tx, db.payees(), payeeId, [name = name.trimmed()](const QDateTime& stamp) {
    return PayeesCompanion{.name = name, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> renamePayee(AppDatabase& db, qint64 payeeId, QString name) {
  return db.transaction<void>(
      [&db, payeeId, name = std::move(name)](TransactionContext& tx) { renamePayee(db, tx, payeeId, name); });
}

void updatePayeeDetails(AppDatabase& db, TransactionContext& tx, qint64 payeeId, const PayeeDetails& details) {
  updateRow(db, tx, db.payees(), payeeId, [&details](const QDateTime& stamp) {
    return PayeesCompanion{.comment = details.notes.trimmed(),
                           .street = trimmedOrNone(details.street),
                           .city = trimmedOrNone(details.city),
                           .state = trimmedOrNone(details.state),
                           .zip = trimmedOrNone(details.zip),
                           .country = trimmedOrNone(details.country),
                           .homePhone = trimmedOrNone(details.homePhone),
                           .workPhone = trimmedOrNone(details.workPhone),
                           .mobilePhone = trimmedOrNone(details.mobilePhone),
                           .email = trimmedOrNone(details.email),
                           .website = trimmedOrNone(details.website),
                           .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> updatePayeeDetails(AppDatabase& db, qint64 payeeId, PayeeDetails details) {
  return db.transaction<void>([&db, payeeId, details = std::move(details)](TransactionContext& tx) {
    updatePayeeDetails(db, tx, payeeId, details);
  });
}

void deleteCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId) {
  updateRow(db, tx, db.categories(), categoryId, [](const QDateTime& stamp) {
    return CategoriesCompanion{.deletedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> deleteCategory(AppDatabase& db, qint64 categoryId) {
  return db.transaction<void>([&db, categoryId](TransactionContext& tx) { deleteCategory(db, tx, categoryId); });
}

void setCategoryCode(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& code) {
  updateRow(db, tx, db.categories(), categoryId, [&code](const QDateTime& stamp) {
    return CategoriesCompanion{.code = trimmedOrNone(code), .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setCategoryCode(AppDatabase& db, qint64 categoryId, QString code) {
  return db.transaction<void>(
      [&db, categoryId, code = std::move(code)](TransactionContext& tx) { setCategoryCode(db, tx, categoryId, code); });
}

void setCategoryNotes(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& notes) {
  updateRow(db, tx, db.categories(), categoryId, [&notes](const QDateTime& stamp) {
    return CategoriesCompanion{.notes = trimmedOrNone(notes), .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setCategoryNotes(AppDatabase& db, qint64 categoryId, QString notes) {
  return db.transaction<void>([&db, categoryId, notes = std::move(notes)](TransactionContext& tx) {
    setCategoryNotes(db, tx, categoryId, notes);
  });
}

void setCategoryBudget(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const Decimal& limit,
                       BudgetPeriod period) {
  updateRow(db, tx, db.categories(), categoryId, [&limit, period](const QDateTime& stamp) {
    return CategoriesCompanion{.budgetLimit = limit,
                               .budgetPeriod = std::optional<qint64>(code(period)),
                               .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setCategoryBudget(AppDatabase& db, qint64 categoryId, Decimal limit, BudgetPeriod period) {
  return db.transaction<void>([&db, categoryId, limit = std::move(limit), period](TransactionContext& tx) {
    setCategoryBudget(db, tx, categoryId, limit, period);
  });
}

void renameCategory(AppDatabase& db, TransactionContext& tx, qint64 categoryId, const QString& name) {
  updateRow(db, tx, db.categories(), categoryId, [name = name.trimmed()](const QDateTime& stamp) {
    return CategoriesCompanion{.name = name, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> renameCategory(AppDatabase& db, qint64 categoryId, QString name) {
  return db.transaction<void>(
      [&db, categoryId, name = std::move(name)](TransactionContext& tx) { renameCategory(db, tx, categoryId, name); });
}

void setCategoryPortfolio(AppDatabase& db, TransactionContext& tx, qint64 categoryId,
                          std::optional<qint64> portfolioId) {
  updateRow(db, tx, db.categories(), categoryId, [portfolioId](const QDateTime& stamp) {
    return CategoriesCompanion{.portfolioId = portfolioId, .updatedAt = std::optional<QDateTime>(stamp)};
  });
}

QFuture<void> setCategoryPortfolio(AppDatabase& db, qint64 categoryId, std::optional<qint64> portfolioId) {
  return db.transaction<void>([&db, categoryId, portfolioId](TransactionContext& tx) {
    setCategoryPortfolio(db, tx, categoryId, portfolioId);
  });
}

Watch<std::vector<Payee>> watchPayees(AppDatabase& db) {
  return payeesWatch(db, QStringLiteral(R"("deleted_at" IS NULL)"), {});
}

Watch<std::vector<Payee>> watchPayeesInPortfolio(AppDatabase& db, qint64 portfolioId) {
  return payeesWatch(db, kLiveInPortfolio + QStringLiteral(R"( AND "is_active" = 1)"), {portfolioId});
}

Watch<std::vector<Payee>> watchAllPayeesInPortfolio(AppDatabase& db, qint64 portfolioId) {
  return payeesWatch(db, kLiveInPortfolio, {portfolioId});
}

Watch<std::set<qint64>> watchPayeeIdsInUse(AppDatabase& db) {
  return db.watches().watch<std::set<qint64>>({QStringLiteral("transactions")}, [](Connection& c) {
    Statement select = c.prepare(
        R"(SELECT DISTINCT "payee_id" FROM "transactions" WHERE "payee_id" IS NOT NULL AND "deleted_at" IS NULL)");
    std::set<qint64> ids;
    while (select.step()) ids.insert(select.row().integer(0));
    return ids;
  });
}

Watch<std::vector<Category>> watchCategories(AppDatabase& db) {
  return categoriesWatch(db, QStringLiteral(R"("deleted_at" IS NULL)"), {});
}

Watch<std::vector<Category>> watchCategoriesInPortfolio(AppDatabase& db, qint64 portfolioId) {
  return categoriesWatch(db, kLiveInPortfolio, {portfolioId});
}

}  // namespace pv
