// Account groups, the named sections of the accounts list: adding, renaming,
// ordering and deleting them, the default group the account form relies on,
// and the watch stream of live groups. Every write is stamped. Each
// operation has a form over the caller's transaction and one that opens its
// own and returns a future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <vector>

#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct AccountGroup;

// The name of the group made when a document has none.
[[nodiscard]] QString defaultAccountGroupName();

// The new group's id; the name as passed, with no check for one alike.
qint64 addAccountGroup(AppDatabase& db, TransactionContext& tx, const QString& name);
[[nodiscard]] QFuture<qint64> addAccountGroup(AppDatabase& db, QString name);
// The name as passed; false, with nothing written, when no row has the id.
bool renameAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 groupId, const QString& name);
QFuture<bool> renameAccountGroup(AppDatabase& db, qint64 groupId, QString name);
// Leaves every account of the group (live or deleted) without a group and
// soft-deletes the group, both or neither. False when no group row has the
// id (accounts naming it are still detached).
bool deleteAccountGroup(AppDatabase& db, TransactionContext& tx, qint64 groupId);
QFuture<bool> deleteAccountGroup(AppDatabase& db, qint64 groupId);
// Each listed group's zero-based position as its sort order; only moved rows
// are written, unknown ids are passed over.
void reorderGroups(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& groupIds);
QFuture<void> reorderGroups(AppDatabase& db, std::vector<qint64> groupIds);
// The live group with the lowest id, whatever its sort order; else a new
// one named defaultAccountGroupName().
qint64 ensureDefaultAccountGroup(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<qint64> ensureDefaultAccountGroup(AppDatabase& db);

// Live groups by sort order, then name.
[[nodiscard]] Watch<std::vector<AccountGroup>> watchAccountGroups(AppDatabase& db);

}  // namespace pv
