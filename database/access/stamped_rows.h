// The stamped writes of one row that the access units share: an insert whose
// updated_at is the stamp, an update of one row by id with values made from
// the stamp, and the write of a row unique by a natural key (on the row of
// that key when there is one, live or not, else a new row with the key's
// uid). For the access units only; worker thread, inside the caller's
// transaction.
#pragma once

#include <QDateTime>

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/sql_value.h"

namespace pv {

// The new row's id.
template <class TableT>
qint64 insertStamped(AppDatabase& db, TransactionContext& tx, const TableT& table,
                     typename TableT::CompanionType row) {
  return db.writeStamped(tx, table, [&](const QDateTime& stamp) {
    row.updatedAt = stamp;
    return table.insert(tx.connection(), row);
  });
}

// `changesAt` gives the companion to write from the stamp; an id that names
// no row changes nothing. Whether the row was there.
template <class TableT, class ChangesAt>
bool updateRowStamped(AppDatabase& db, TransactionContext& tx, const TableT& table, qint64 id,
                      ChangesAt&& changesAt) {
  StampedRows rows;
  rows.ids = {id};
  bool found = false;
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        found = table.update(tx.connection(), std::forward<ChangesAt>(changesAt)(stamp), u"id = ?", {SqlValue(id)}) > 0;
      },
      rows);
  return found;
}

// The companion's present slots with updated_at the stamp, on the row itself.
template <class TableT>
void updateRowWithStamp(AppDatabase& db, TransactionContext& tx, const TableT& table, qint64 id,
                        typename TableT::CompanionType changes) {
  changes.id = {};
  updateRowStamped(db, tx, table, id, [&](const QDateTime& stamp) {
    changes.updatedAt = stamp;
    return changes;
  });
}

// deleted_at = the stamp; updated_at stays. Whether the row was there.
template <class TableT>
bool softDeleteRowStamped(AppDatabase& db, TransactionContext& tx, const TableT& table, qint64 id) {
  return updateRowStamped(db, tx, table, id, [](const QDateTime& stamp) {
    typename TableT::CompanionType changes;
    changes.deletedAt = std::optional<QDateTime>(stamp);
    return changes;
  });
}

// deleted_at = the stamp on those of the rows that are still live, one
// stamped write per IN-list chunk; updated_at stays.
template <class TableT>
void softDeleteLiveRowsStamped(AppDatabase& db, TransactionContext& tx, const TableT& table,
                               std::span<const qint64> ids) {
  for (std::vector<qint64>& chunk : chunksOf(ids)) {
    StampedRows rows;
    rows.ids = std::move(chunk);
    db.writeStamped(
        tx, table,
        [&](const QDateTime& stamp) {
          typename TableT::CompanionType changes;
          changes.deletedAt = std::optional<QDateTime>(stamp);
          (void)table.update(tx.connection(), changes,
                             QStringLiteral(R"("deleted_at" IS NULL AND "id" IN ()") +
                                 internal::placeholders(rows.ids.size()) + QLatin1Char(')'),
                             internal::idValues(rows.ids));
        },
        rows);
  }
}

// updated_at = the stamp, deleted_at cleared.
template <class TableT>
void restoreRowStamped(AppDatabase& db, TransactionContext& tx, const TableT& table, qint64 id) {
  updateRowStamped(db, tx, table, id, [](const QDateTime& stamp) {
    typename TableT::CompanionType changes;
    changes.updatedAt = std::optional<QDateTime>(stamp);
    changes.deletedAt = std::optional<QDateTime>();
    return changes;
  });
}

// A row unique by a natural key: `existing` is the row of that key found by
// the caller in the same transaction. It gets the companion's present slots
// and is live again; without one the companion is inserted, with the key's
// uid from `naturalUid` when it carries none.
template <class TableT, class NaturalUid>
void writeKeyedRow(AppDatabase& db, TransactionContext& tx, const TableT& table, std::optional<qint64> existing,
                   typename TableT::CompanionType row, NaturalUid&& naturalUid) {
  if (existing.has_value()) {
    row.deletedAt = std::optional<QDateTime>();
    updateRowWithStamp(db, tx, table, *existing, std::move(row));
    return;
  }
  if (!row.uid.present() || !row.uid.value().has_value()) {
    // Absent, the slot takes the table's random uid.
    using UidSlot = decltype(row.uid);
    const std::optional<QString> uid = std::forward<NaturalUid>(naturalUid)();
    row.uid = uid.has_value() ? UidSlot(uid) : UidSlot();
  }
  (void)insertStamped(db, tx, table, std::move(row));
}

}  // namespace pv
