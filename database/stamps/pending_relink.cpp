#include "database/stamps/pending_relink.h"

#include <array>
#include <vector>

#include "database/engine/column.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

QString nameText(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

struct RelinkEntry {
  QString childTable;
  QString childUid;
  QString fkColumn;
};

}  // namespace

RelinkTargets::RelinkTargets(std::span<const TableSpec* const> tables) {
  for (const TableSpec* spec : tables) {
    if (spec != nullptr && isSyncableTable(spec->sqlName)) tables_.emplace(nameText(spec->sqlName), spec);
  }
}

const TableSpec* RelinkTargets::table(QStringView table) const {
  const auto found = tables_.find(table);
  return found == tables_.end() ? nullptr : found->second;
}

const Column* RelinkTargets::referenceColumn(QStringView table, QStringView column, QStringView parentTable) const {
  const TableSpec* spec = this->table(table);
  if (spec == nullptr) return nullptr;
  for (const Column& candidate : spec->columns) {
    if (!candidate.referencedTable.empty() && nameText(candidate.sqlName) == column &&
        nameText(candidate.referencedTable) == parentTable) {
      return &candidate;
    }
  }
  return nullptr;
}

void recordPendingRelinks(Connection& connection, const QString& childTable, const QString& childUid,
                          std::span<const PendingReference> references) {
  // Once per applied row: the statements are kept.
  CachedStatement clear =
      connection.prepareCached(std::string_view("DELETE FROM sync_pending_relink WHERE child_uid = ?"));
  clear->bind(1, childUid);
  clear->run();
  if (references.empty()) return;
  CachedStatement insert = connection.prepareCached(std::string_view(
      "INSERT OR REPLACE INTO sync_pending_relink (child_table, child_uid, fk_column, parent_uid) "
      "VALUES (?, ?, ?, ?)"));
  for (const PendingReference& reference : references) {
    insert->reset();
    insert->bindAll(std::array<SqlValue, 4>{childTable, childUid, reference.fkColumn, reference.parentUid});
    insert->run();
  }
}

RelinkOutcome relinkChildren(Connection& connection, const RelinkTargets& targets, QStringView parentTable,
                             const QString& parentUid, qint64 parentId) {
  std::vector<RelinkEntry> entries;
  {
    CachedStatement select = connection.prepareCached(std::string_view(
        "SELECT child_table, child_uid, fk_column FROM sync_pending_relink WHERE parent_uid = ? "
        "ORDER BY child_table, child_uid, fk_column"));
    select->bind(1, parentUid);
    while (select->step()) {
      const ResultRow row = select->row();
      entries.push_back({row.text(0), row.text(1), row.text(2)});
    }
  }
  RelinkOutcome outcome;
  for (const RelinkEntry& entry : entries) {
    const Column* column = targets.referenceColumn(entry.childTable, entry.fkColumn, parentTable);
    if (column == nullptr) {
      ++outcome.refused;
      continue;
    }
    // The names in the statement are the table description's, never the
    // entry's text.
    const QString table = nameText(targets.table(entry.childTable)->sqlName);
    const QString fk = nameText(column->sqlName);
    Statement update = connection.prepare(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE uid = ? AND \"%2\" IS NULL")
                                              .arg(table, fk));
    update.bindAll(std::array<SqlValue, 2>{parentId, entry.childUid});
    update.run();
    const qint64 changed = connection.changes();
    // The child's stamps stay as they are, but its readers must see the
    // filled-in reference.
    if (changed > 0) connection.noteWritten(table);
    outcome.relinked += changed;
  }
  if (entries.empty()) return outcome;
  CachedStatement clear =
      connection.prepareCached(std::string_view("DELETE FROM sync_pending_relink WHERE parent_uid = ?"));
  clear->bind(1, parentUid);
  clear->run();
  return outcome;
}

}  // namespace pv
