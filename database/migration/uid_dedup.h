// One row per uid in every syncable table: the partial unique index on uid,
// and the de-duplication that gives the extra rows of a uid fresh ones first.
// Used by the schema migration. Worker thread only; failures of the
// statements throw DatabaseError and are not caught.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// The syncable tables' names, in their order.
[[nodiscard]] QStringList syncableTableNames();

// "idx_" + table + "_uid".
[[nodiscard]] QString uidIndexName(const QString& table);

struct UidIndexSelection {
  std::optional<std::set<QString>> only{};  // none: every table of `tables`
  std::set<QString> skip{};
  QStringList tables = syncableTableNames();
};

// For each table of `tables`, in order, not skipped, within `only` when given
// and existing: CREATE UNIQUE INDEX IF NOT EXISTS idx_<t>_uid ON <t>(uid)
// WHERE uid IS NOT NULL. Fails while a table still holds a uid twice.
void createUidIndexes(Connection& connection, const UidIndexSelection& selection = {});

// Gives every row that shares a uid with a row of lower rowid a new uid
// (the transactions naming an attachment as their capture follow it), all of
// a table's re-uided rows getting one stamp later than every row of it. In a
// document that has pulled, and unless `neverTraveled`, a table with shared
// uids is left as it is, reported, and returned in the skip set.
[[nodiscard]] std::set<QString> dedupeUids(AppDatabase& database, TransactionContext& tx,
                                           const QStringList& tables = syncableTableNames(),
                                           bool neverTraveled = false);

}  // namespace pv
