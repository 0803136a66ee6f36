// The set-based reads and rewrites of references that merges, their undo,
// the trash and tag deletion share: ids and references read by IN lists of
// at most 500 ids, and one stamped write whose update runs once per such
// list. For the access units only; worker thread, inside the caller's
// transaction.
#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <span>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv::internal {

// `sql` with "%1" standing for an IN list, run once per list of `ids`; the
// lists' parameters follow `before`. The first column of every row, in
// the order found.
[[nodiscard]] inline std::vector<qint64> idsIn(TransactionContext& tx, const QString& sql,
                                               std::span<const qint64> ids, const std::vector<SqlValue>& before = {}) {
  std::vector<qint64> found;
  for (const std::span<const qint64> chunk : internal::inListChunks(ids)) {
    Statement select = tx.connection().prepare(sql.arg(internal::placeholders(chunk.size())));
    std::vector<SqlValue> arguments = before;
    arguments.insert(arguments.end(), chunk.begin(), chunk.end());
    select.bindAll(arguments);
    while (select.step()) found.push_back(select.row().integer(0));
  }
  return found;
}

// The first column of every row of `sql`, in the order found.
[[nodiscard]] inline std::vector<qint64> idsOf(TransactionContext& tx, std::string_view sql,
                                               const std::vector<SqlValue>& arguments = {}) {
  Statement select = tx.connection().prepare(sql);
  select.bindAll(arguments);
  std::vector<qint64> found;
  while (select.step()) found.push_back(select.row().integer(0));
  return found;
}

// Row id to the two-column result's second column, as `idsIn` runs it.
[[nodiscard]] inline std::map<qint64, qint64> pairsIn(TransactionContext& tx, const QString& sql,
                                                      std::span<const qint64> ids,
                                                      const std::vector<SqlValue>& before = {}) {
  std::map<qint64, qint64> found;
  for (const std::span<const qint64> chunk : internal::inListChunks(ids)) {
    Statement select = tx.connection().prepare(sql.arg(internal::placeholders(chunk.size())));
    std::vector<SqlValue> arguments = before;
    arguments.insert(arguments.end(), chunk.begin(), chunk.end());
    select.bindAll(arguments);
    while (select.step()) found.emplace(select.row().integer(0), select.row().integer(1));
  }
  return found;
}

template <class Key, class Value>
[[nodiscard]] std::vector<Key> keysOf(const std::map<Key, Value>& map) {
  std::vector<Key> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// One stamped write on `table` naming `named`: the companion `changesAt`
// makes from the stamp goes to the rows whose `column` is in `values`, one
// update per IN list.
template <class TableT, class ChangesAt>
void updateStampedWhereIn(AppDatabase& db, TransactionContext& tx, const TableT& table, StampedRows named,
                          const QString& column, std::span<const qint64> values, ChangesAt&& changesAt) {
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        const typename TableT::CompanionType changes = std::forward<ChangesAt>(changesAt)(stamp);
        for (const std::span<const qint64> chunk : internal::inListChunks(values)) {
          (void)table.update(tx.connection(), changes,
                             internal::quotedIdentifier(column) + QStringLiteral(" IN (") +
                                 internal::placeholders(chunk.size()) + QLatin1Char(')'),
                             internal::idValues(chunk));
        }
      },
      named);
}

// The same naming the rows by id, one stamped write per list of at most 500.
template <class TableT, class ChangesAt>
void updateStampedByIds(AppDatabase& db, TransactionContext& tx, const TableT& table, std::span<const qint64> ids,
                        const ChangesAt& changesAt) {
  for (std::vector<qint64>& chunk : chunksOf(ids)) {
    StampedRows named;
    named.ids = std::move(chunk);
    const std::vector<qint64> where = named.ids;
    updateStampedWhereIn(db, tx, table, std::move(named), QStringLiteral("id"), where, changesAt);
  }
}

}  // namespace pv::internal
