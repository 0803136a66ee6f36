#include "database/schema/table.h"

#include <QVarLengthArray>

#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"

namespace pv {
namespace {

QLatin1String latin1(std::string_view text) {
  return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

void appendQuoted(QString& out, std::string_view name) {
  out += QLatin1Char('"');
  out += latin1(name);
  out += QLatin1Char('"');
}

ColumnMap withDefaults(const TableSpec& spec, const ColumnMap& values, const ClientDefaults& defaults) {
  ColumnMap out;
  out.reserve(spec.columns.size() + 1);
  for (const Column& column : spec.columns) {
    if (const SqlValue* given = findColumn(values, column.sqlName)) {
      out.push_back({column.sqlName, *given});
      continue;
    }
    switch (column.clientDefault) {
      case ClientDefault::none: break;
      case ClientDefault::newUid: out.push_back({column.sqlName, defaults.newUid()}); break;
      case ClientDefault::nowTimestamp:
        out.push_back({column.sqlName, defaults.nowStoredSeconds()});
        break;
    }
  }
  // `rowid` is no column of the description but a slot of some companions.
  if (const SqlValue* rowid = findColumn(values, "rowid")) out.push_back({"rowid", *rowid});
  return out;
}

QString insertStatement(const TableSpec& spec, const ColumnMap& values, InsertMode mode) {
  QString sql;
  switch (mode) {
    case InsertMode::plain: sql = QStringLiteral("INSERT INTO "); break;
    case InsertMode::orReplace: sql = QStringLiteral("INSERT OR REPLACE INTO "); break;
    case InsertMode::orIgnore: sql = QStringLiteral("INSERT OR IGNORE INTO "); break;
  }
  appendQuoted(sql, spec.sqlName);
  if (values.empty()) return sql + QStringLiteral(" DEFAULT VALUES");
  sql += QStringLiteral(" (");
  QString parameters;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      sql += QStringLiteral(", ");
      parameters += QStringLiteral(", ");
    }
    appendQuoted(sql, values[i].name);
    parameters += QLatin1Char('?');
  }
  return sql + QStringLiteral(") VALUES (") + parameters + QLatin1Char(')');
}

void bindValues(Statement& statement, const ColumnMap& values, int first = 1) {
  int index = first;
  for (const ColumnValue& entry : values) statement.bind(index++, entry.value);
}

}  // namespace

TableDatabase::~TableDatabase() = default;

QString columnDefinition(const Column& column) {
  QString sql;
  appendQuoted(sql, column.sqlName);
  sql += QLatin1Char(' ');
  sql += latin1(sqlType(column.kind));
  sql += column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
  if (!column.sqlDefault.empty()) {
    sql += QStringLiteral(" DEFAULT ");
    sql += QString::fromUtf8(column.sqlDefault.data(), static_cast<qsizetype>(column.sqlDefault.size()));
  }
  if (!column.constraint.empty()) {
    sql += QLatin1Char(' ');
    sql += QString::fromUtf8(column.constraint.data(), static_cast<qsizetype>(column.constraint.size()));
  }
  return sql;
}

QString createTableStatement(const TableSpec& spec) {
  QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
  appendQuoted(sql, spec.sqlName);
  sql += QStringLiteral(" (");
  bool autoIncrementKey = false;
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    const Column& column = spec.columns[i];
    if (i > 0) sql += QStringLiteral(", ");
    sql += columnDefinition(column);
    autoIncrementKey = autoIncrementKey || column.autoIncrement;
  }
  if (!spec.primaryKey.empty() && !autoIncrementKey) {
    sql += QStringLiteral(", PRIMARY KEY (");
    for (std::size_t i = 0; i < spec.primaryKey.size(); ++i) {
      if (i > 0) sql += QStringLiteral(", ");
      appendQuoted(sql, spec.columns[static_cast<std::size_t>(spec.primaryKey[i])].sqlName);
    }
    sql += QLatin1Char(')');
  }
  return sql + QStringLiteral(");");
}

TableBase::TableBase(const TableSpec& spec, const TableDatabase& database, QString alias)
    : spec_(&spec), database_(&database), aliasedName_(alias.isEmpty() ? sqlName() : std::move(alias)) {}

QString TableBase::sqlName() const { return latin1(spec_->sqlName); }

std::vector<const Column*> TableBase::primaryKey() const {
  std::vector<const Column*> key;
  for (const int index : spec_->primaryKey) key.push_back(&spec_->columns[static_cast<std::size_t>(index)]);
  return key;
}

QString TableBase::qualifiedColumn(std::string_view sqlName) const {
  QString out = QLatin1Char('"') + aliasedName_ + QStringLiteral("\".");
  appendQuoted(out, sqlName);
  return out;
}

IntegrityResult TableBase::validateIntegrity(const ColumnMap& values, bool isInserting) const {
  IntegrityResult result;
  for (const Column& column : spec_->columns) {
    // Converted columns are left to the database's own constraints.
    if (column.hasConverter()) continue;
    const SqlValue* value = findColumn(values, column.sqlName);
    if (value == nullptr) {
      if (isInserting && column.requiredOnInsert) result.failures.push_back({column.fieldName, QString::fromUtf16(kRequiredMessage)});
      continue;
    }
    if (isSqlNull(*value)) {
      if (!column.nullable) result.failures.push_back({column.fieldName, QString::fromUtf16(kNotNullableMessage)});
      continue;
    }
    const auto* text = std::get_if<QString>(value);
    if (text == nullptr) continue;
    if (column.minLength >= 0 && text->size() < column.minLength) {
      result.failures.push_back(
          {column.fieldName, QStringLiteral("Must at least be %1 characters long.").arg(column.minLength)});
    } else if (column.maxLength >= 0 && text->size() > column.maxLength) {
      result.failures.push_back(
          {column.fieldName, QStringLiteral("Must at most be %1 characters long.").arg(column.maxLength)});
    }
  }
  return result;
}

ColumnMap TableBase::withClientDefaults(const ColumnMap& values) const {
  return withDefaults(*spec_, values, database_->clientDefaults());
}

qint64 TableBase::insertChecked(Connection& connection, const ColumnMap& row, InsertMode mode) const {
  CachedStatement statement = connection.prepareCached(insertStatement(*spec_, row, mode));
  bindValues(*statement, row);
  statement->run();
  if (mode == InsertMode::orIgnore && connection.changes() == 0) return 0;
  connection.noteWritten(sqlName());
  return connection.lastInsertRowId();
}

void TableBase::upsertChecked(Connection& connection, const ColumnMap& row, const ColumnMap& update) const {
  QString sql = insertStatement(*spec_, row, InsertMode::plain);
  if (!row.empty()) {
    sql += QStringLiteral(" ON CONFLICT (");
    for (std::size_t i = 0; i < spec_->primaryKey.size(); ++i) {
      if (i > 0) sql += QStringLiteral(", ");
      appendQuoted(sql, spec_->columns[static_cast<std::size_t>(spec_->primaryKey[i])].sqlName);
    }
    // The update sets what the companion holds, from the proposed row.
    if (update.empty()) {
      sql += QStringLiteral(") DO NOTHING");
    } else {
      sql += QStringLiteral(") DO UPDATE SET ");
      for (std::size_t i = 0; i < update.size(); ++i) {
        if (i > 0) sql += QStringLiteral(", ");
        appendQuoted(sql, update[i].name);
        sql += QStringLiteral(" = excluded.");
        appendQuoted(sql, update[i].name);
      }
    }
  }
  CachedStatement statement = connection.prepareCached(sql);
  bindValues(*statement, row);
  statement->run();
  if (connection.changes() > 0) connection.noteWritten(sqlName());
}

qint64 TableBase::updateChecked(Connection& connection, const ColumnMap& values, QStringView where,
                                std::span<const SqlValue> whereArguments) const {
  if (values.empty()) return 0;
  if (where.trimmed().isEmpty()) throw ArgumentError("where", "must not be empty");
  // Built on the stack: a kept statement is found without an allocation.
  QVarLengthArray<char16_t, 256> sql;
  const auto append = [&sql](auto text) {
    for (const auto c : text) sql.push_back(static_cast<char16_t>(c));
  };
  const auto appendName = [&](std::string_view name) {
    sql.push_back(u'"');
    append(name);
    sql.push_back(u'"');
  };
  append(std::string_view("UPDATE "));
  appendName(spec_->sqlName);
  append(std::string_view(" SET "));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) append(std::string_view(", "));
    appendName(values[i].name);
    append(std::string_view(" = ?"));
  }
  append(std::string_view(" WHERE "));
  sql.append(where.utf16(), where.size());
  CachedStatement statement = connection.prepareCached(QStringView(sql.constData(), sql.size()));
  bindValues(*statement, values);
  int index = static_cast<int>(values.size()) + 1;
  for (const SqlValue& argument : whereArguments) statement->bind(index++, argument);
  statement->run();
  const qint64 changed = connection.changes();
  if (changed > 0) connection.noteWritten(sqlName());
  return changed;
}

qint64 TableBase::deleteWhere(Connection& connection, QStringView where,
                              std::span<const SqlValue> whereArguments) const {
  if (where.trimmed().isEmpty()) throw ArgumentError("where", "must not be empty");
  QString sql = QStringLiteral("DELETE FROM ");
  appendQuoted(sql, spec_->sqlName);
  sql += QStringLiteral(" WHERE ");
  sql += where;
  CachedStatement statement = connection.prepareCached(sql);
  int index = 1;
  for (const SqlValue& argument : whereArguments) statement->bind(index++, argument);
  statement->run();
  const qint64 changed = connection.changes();
  if (changed > 0) connection.noteWritten(sqlName());
  return changed;
}

}  // namespace pv
