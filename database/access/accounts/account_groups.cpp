#include "database/access/accounts/account_groups.h"

#include <utility>

#include "database/access/accounts/accounts.h"
#include "database/access/rows_watch.h"
#include "database/access/accounts/sort_orders.h"
#include "database/access/stamped_rows.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"

namespace pv {

QString defaultAccountGroupName() { return QStringLiteral("Bank accounts"); }

qint64 addAccountGroup(AppDatabase& db, TransactionContext& tx, const QString& name) {
  return insertStamped(db, tx, db.accountGroups(), AccountGroupsCompanion::insert(name));
}

QFuture<qint64> addAccountGroup(AppDatabase& db, QString name) {
  return db.transaction<qint64>(
      [&db, name = std::move(name)](TransactionContext& tx) { return addAccountGroup(db, tx, name); });
}

bool renameAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 groupId, const QString& name) {
  StampedRows rows;
  rows.ids = {groupId};
  const AccountGroupsTable& groups = db.accountGroups();
  return db.writeStamped(
      tx, groups,
      [&](const QDateTime& stamp) {
        return groups.update(tx.connection(),
                             AccountGroupsCompanion{.name = name, .updatedAt = std::optional<QDateTime>(stamp)},
                             u"\"id\" = ?", {SqlValue(groupId)}) > 0;
      },
      rows);
}

QFuture<bool> renameAccountGroup(AppDatabase& db, qint64 groupId, QString name) {
  return db.transaction<bool>([&db, groupId, name = std::move(name)](TransactionContext& tx) {
    return renameAccountGroup(db, tx, groupId, name);
  });
}

bool deleteAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 groupId) {
  // One transaction: a failure between the two writes must not leave the
  // accounts detached from a group that stays live.
  return tx.transaction([&](TransactionContext& inner) {
    clearAccountsReference(db, inner, u"\"group_id\" = ?", groupId, AccountsCompanion{.groupId = std::optional<qint64>()});
    return softDeleteRowStamped(db, inner, db.accountGroups(), groupId);
  });
}

QFuture<bool> deleteAccountGroup(AppDatabase& db, qint64 groupId) {
  return db.transaction<bool>([&db, groupId](TransactionContext& tx) { return deleteAccountGroup(db, tx, groupId); });
}

void reorderGroups(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& groupIds) {
  tx.transaction([&](TransactionContext& inner) { writeSortOrders(db, inner, db.accountGroups(), groupIds); });
}

QFuture<void> reorderGroups(AppDatabase& db, std::vector<qint64> groupIds) {
  return db.transaction<void>(
      [&db, groupIds = std::move(groupIds)](TransactionContext& tx) { reorderGroups(db, tx, groupIds); });
}

qint64 ensureDefaultAccountGroup(AppDatabase& db, TransactionContext& tx) {
  return tx.transaction([&](TransactionContext& inner) {
    Statement oldest = inner.connection().prepare(
        R"(SELECT "id" FROM "account_groups" WHERE "deleted_at" IS NULL ORDER BY "id" LIMIT 1)");
    if (oldest.step()) return oldest.row().integer(0);
    return addAccountGroup(db, inner, defaultAccountGroupName());
  });
}

QFuture<qint64> ensureDefaultAccountGroup(AppDatabase& db) {
  return db.transaction<qint64>([&db](TransactionContext& tx) { return ensureDefaultAccountGroup(db, tx); });
}

Watch<std::vector<AccountGroup>> watchAccountGroups(AppDatabase& db) {
  return rowsWatch<AccountGroup>(
      db, {QStringLiteral("account_groups")},
      QStringLiteral(R"(SELECT * FROM "account_groups" WHERE "deleted_at" IS NULL ORDER BY "sort_order", "name")"), {},
      [](AppDatabase& d) -> const AccountGroupsTable& { return d.accountGroups(); });
}

}  // namespace pv
