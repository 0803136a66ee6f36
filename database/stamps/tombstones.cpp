#include "database/stamps/tombstones.h"

#include <QDateTime>

#include <vector>

#include "core/clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/sync_queue.h"
#include "database/tables/pending_changes_table.h"

namespace pv {

void queueTombstonesFor(AppDatabase& db, TransactionContext& tx, const QString& recordType, const TableBase& table,
                        QStringView where, std::span<const SqlValue> whereArguments) {
  Connection& connection = tx.connection();
  QString sql = QStringLiteral("SELECT uid FROM ") + internal::quotedIdentifier(table.sqlName()) +
                QStringLiteral(" WHERE ");
  sql += where;
  Statement select = connection.prepare(sql);
  select.bindAll(whereArguments);
  std::vector<QString> uids;
  while (select.step()) {
    if (!select.row().isNull(0)) uids.push_back(select.row().text(0));
  }
  if (uids.empty()) return;
  queuePurgedRows(connection, recordType, uids, db.clock().now().toLocalTime());
  connection.noteWritten(db.pendingChanges().sqlName());
}

}  // namespace pv
