// Queued deletions of rows about to be removed for good (purges), so that
// other devices delete them too.
#pragma once

#include <QString>
#include <QStringView>

#include <span>

#include "database/engine/sql_value.h"

namespace pv {

class AppDatabase;
class TableBase;
class TransactionContext;

// Queues a deletion of `recordType` for every row of `table` that `where`
// selects (SQL with `?` parameters bound to `whereArguments`), all stamped
// with one reading of the database's clock and replacing whatever was queued
// for those uids. Rows without a uid are skipped. Joins the caller's
// transaction; failures throw DatabaseError.
void queueTombstonesFor(AppDatabase& db, TransactionContext& tx, const QString& recordType, const TableBase& table,
                        QStringView where, std::span<const SqlValue> whereArguments = {});

}  // namespace pv
