// The reorder of a list's rows (accounts of a group, account groups): each
// listed row gets its zero-based position as sort_order, and only rows whose
// position changed are written. For the access units only; worker thread,
// inside the caller's transaction.
#pragma once

#include <QDateTime>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

// Rows of `table` found among `ids` (live or deleted) whose sort_order is not
// their last position in the list get it, in one stamped write naming just
// them; ids that name no row are passed over.
template <class TableT>
void writeSortOrders(AppDatabase& db, TransactionContext& tx, const TableT& table, std::span<const qint64> ids) {
  if (ids.empty()) return;
  std::map<qint64, qint64> wanted;  // an id listed twice takes its last position
  for (std::size_t position = 0; position < ids.size(); ++position) {
    wanted[ids[position]] = static_cast<qint64>(position);
  }
  std::vector<qint64> distinct;
  distinct.reserve(wanted.size());
  for (const auto& entry : wanted) distinct.push_back(entry.first);

  StampedRows moved;
  for (const std::vector<qint64>& chunk : chunksOf(distinct)) {
    Statement select = tx.connection().prepare(QStringLiteral(R"(SELECT "id", "sort_order" FROM ")") +
                                               table.sqlName() + QStringLiteral(R"(" WHERE "id" IN ()") +
                                               internal::placeholders(chunk.size()) + QStringLiteral(") ORDER BY \"id\""));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) {
      const qint64 id = select.row().integer(0);
      if (select.row().integer(1) != wanted.at(id)) moved.ids.push_back(id);
    }
  }
  if (moved.ids.empty()) return;
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        for (const qint64 id : moved.ids) {
          typename TableT::CompanionType changes;
          changes.sortOrder = wanted.at(id);
          changes.updatedAt = std::optional<QDateTime>(stamp);
          (void)table.update(tx.connection(), changes, u"\"id\" = ?", {SqlValue(id)});
        }
      },
      moved);
}

}  // namespace pv
