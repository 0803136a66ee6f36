// Rebuilding a stored table to its current definition, for changes that
// ALTER TABLE cannot make (a NOT NULL column becoming nullable). Worker
// thread only; the caller holds the transaction that makes the rebuild all
// or nothing. Failures throw DatabaseError.
#pragma once

#include <QString>

namespace pv {

class Connection;
class TableBase;

// "tmp_for_copy_" + the table's name: where the rebuild builds the new shape.
[[nodiscard]] QString rebuildCopyName(const TableBase& table);

// Settles a copy left by a rebuild that was cut short: dropped while the
// table it copies still stands, moved into the table's place when the table
// itself is gone (the copy was filled before the drop). Nothing without a copy.
void settleInterruptedRebuild(Connection& connection, const TableBase& table);

// Creates the current shape under rebuildCopyName, copies every column the
// two shapes share (new columns stay NULL), drops the old table, renames the
// copy and creates the old table's indexes and triggers again from their
// stored SQL. Settles a leftover copy first.
void rebuildTable(Connection& connection, const TableBase& table);

}  // namespace pv
