#include "database/access/doctor_repair.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/stamps/touch_transactions.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

struct NullifyRepair {
  std::string_view code;
  QLatin1StringView table;
  std::string_view columns;  // the SET list
};

constexpr std::array<NullifyRepair, 6> kNullifyRepairs{{
    {"dangling.category.transactions", "transactions"_L1, "category_id = NULL"},
    {"dangling.category.splits", "transaction_splits"_L1, "category_id = NULL"},
    {"dangling.category.scheduled", "scheduled_transactions"_L1, "category_id = NULL"},
    {"dangling.payee.transactions", "transactions"_L1, "payee_id = NULL"},
    {"dangling.payee.scheduled", "scheduled_transactions"_L1, "payee_id = NULL"},
    {"transfer.shape.strayFields", "transactions"_L1,
     "transfer_account_id = NULL, transfer_amount = NULL, transfer_state = NULL"},
}};

struct DeleteRepair {
  std::string_view code;
  QLatin1StringView table;
  bool touchesTransactions;
};

constexpr std::array<DeleteRepair, 4> kDeleteRepairs{{
    {"orphan.splits", "transaction_splits"_L1, true},
    {"split.onTransfer", "transaction_splits"_L1, true},
    {"orphan.tagLinks", "transaction_tags"_L1, true},
    {"orphan.attachments.row", "transaction_attachments"_L1, false},
}};

template <class Repair, std::size_t N>
const Repair* findRepair(const std::array<Repair, N>& repairs, const QString& code) {
  const QByteArray utf8 = code.toUtf8();
  const std::string_view wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  const auto found = std::find_if(repairs.begin(), repairs.end(), [&](const Repair& r) { return r.code == wanted; });
  return found == repairs.end() ? nullptr : &*found;
}

// Runs `each` once per IN list of at most 500 of the ids, with the list's
// placeholders and values.
template <class Each>
void forEachIdChunk(const std::vector<qint64>& ids, Each&& each) {
  for (const std::vector<qint64>& chunk : chunksOf(ids)) {
    each(QStringLiteral("id IN (") + internal::placeholders(chunk.size()) + QLatin1Char(')'),
         internal::idValues(chunk));
  }
}

// The distinct transaction ids of the rows of `table` with the given ids.
std::vector<qint64> owningTransactions(Connection& connection, const TableBase& table,
                                       const std::vector<qint64>& ids) {
  std::set<qint64> owners;
  forEachIdChunk(ids, [&](const QString& inList, const std::vector<SqlValue>& values) {
    Statement select = connection.prepare(QStringLiteral("SELECT transaction_id FROM ") +
                                          internal::quotedIdentifier(table.sqlName()) + QStringLiteral(" WHERE ") +
                                          inList);
    select.bindAll(values);
    while (select.step()) {
      if (!select.row().isNull(0)) owners.insert(select.row().integer(0));
    }
  });
  return {owners.begin(), owners.end()};
}

// Sets the repair's columns to NULL on the rows; noted for watch streams.
void nullify(Connection& connection, const TableBase& table, const NullifyRepair& repair,
             const std::vector<qint64>& ids, const std::optional<QDateTime>& stamp) {
  forEachIdChunk(ids, [&](const QString& inList, const std::vector<SqlValue>& values) {
    QString sql = QStringLiteral("UPDATE ") + internal::quotedIdentifier(table.sqlName()) + QStringLiteral(" SET ") +
                  QString::fromLatin1(repair.columns.data(), static_cast<qsizetype>(repair.columns.size()));
    std::vector<SqlValue> arguments;
    if (stamp) {
      sql += QStringLiteral(", updated_at = ?");
      arguments.emplace_back(storedSecondsOfMoment(*stamp));
    }
    sql += QStringLiteral(" WHERE ") + inList;
    arguments.insert(arguments.end(), values.begin(), values.end());
    Statement update = connection.prepare(sql);
    update.bindAll(arguments);
    update.run();
    if (connection.changes() > 0) connection.noteWritten(table.sqlName());
  });
}

void applyNullifyColumn(AppDatabase& db, TransactionContext& tx, const QString& code, const std::set<qint64>& idSet,
                        const QString& column) {
  const NullifyRepair* repair = findRepair(kNullifyRepairs, code);
  if (repair == nullptr) {
    throw StateError(
        QStringLiteral("applyDoctorRepair: no nullify-column repair wired for code \"%1\" (column \"%2\")")
            .arg(code, column)
            .toStdString());
  }
  const std::vector<qint64> ids(idSet.begin(), idSet.end());
  if (ids.empty()) return;
  const TableBase& table = db.tableNamed(repair->table);
  if (repair->table == "transaction_splits"_L1) {
    // Splits carry no stamp of their own: their transactions take it.
    const std::vector<qint64> owners = owningTransactions(tx.connection(), table, ids);
    nullify(tx.connection(), table, *repair, ids, std::nullopt);
    touchTransactions(db, tx, owners);
    return;
  }
  StampedRows rows;
  rows.ids = ids;
  db.writeStamped(
      tx, table, [&](const QDateTime& stamp) { nullify(tx.connection(), table, *repair, ids, stamp); }, rows);
}

void applyDeleteRows(AppDatabase& db, TransactionContext& tx, const QString& code, const std::set<qint64>& idSet) {
  const DeleteRepair* repair = findRepair(kDeleteRepairs, code);
  if (repair == nullptr) {
    throw StateError(
        QStringLiteral("applyDoctorRepair: no delete-rows repair wired for code \"%1\"").arg(code).toStdString());
  }
  const std::vector<qint64> ids(idSet.begin(), idSet.end());
  if (ids.empty()) return;
  const TableBase& table = db.tableNamed(repair->table);
  std::vector<qint64> owners;
  if (repair->touchesTransactions) owners = owningTransactions(tx.connection(), table, ids);
  forEachIdChunk(ids, [&](const QString& inList, const std::vector<SqlValue>& values) {
    (void)table.deleteWhere(tx.connection(), inList, values);
  });
  // A transaction that no longer exists has no row to touch.
  touchTransactions(db, tx, owners);
}

}  // namespace

void applyDoctorRepair(AppDatabase& db, TransactionContext& tx, const AuditFinding& finding) {
  if (!finding.repair) return;
  if (const auto* remove = std::get_if<DeleteRows>(&*finding.repair)) {
    applyDeleteRows(db, tx, finding.code, remove->ids);
  } else {
    const auto& clear = std::get<NullifyColumn>(*finding.repair);
    applyNullifyColumn(db, tx, finding.code, clear.ids, clear.column);
  }
}

}  // namespace pv
