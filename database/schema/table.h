// The generic part of every table object: its description, creation
// statement, integrity check and the insert, upsert and update of companions.
// The generated table classes (database/tables/*_table.h) derive from it and
// add the row mapping. A table object is immutable; it is used on the one
// thread that owns its database's connection.
#pragma once

#include <QString>
#include <QStringView>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "database/engine/column.h"
#include "database/engine/sql_value.h"
#include "database/schema/integrity.h"

namespace pv {

class ClientDefaults;
class ComputerClock;
class Connection;

// What a table object needs of the database it belongs to.
class TableDatabase {
 public:
  virtual ~TableDatabase();
  [[nodiscard]] virtual const ClientDefaults& clientDefaults() const = 0;
  // The local-time rules under which stored calendar days are read.
  [[nodiscard]] virtual const ComputerClock& computerClock() const = 0;
};

enum class InsertMode { plain, orReplace, orIgnore };

// CREATE TABLE IF NOT EXISTS "name" ("column" TYPE NOT NULL DEFAULT … constraint, …);
[[nodiscard]] QString createTableStatement(const TableSpec& spec);
// One column's part of that statement, also what ALTER TABLE … ADD COLUMN takes.
[[nodiscard]] QString columnDefinition(const Column& column);

class TableBase {
 public:
  [[nodiscard]] const TableSpec& spec() const noexcept { return *spec_; }
  [[nodiscard]] QString sqlName() const;
  // The alias when one is set, the SQL name otherwise.
  [[nodiscard]] const QString& aliasedName() const noexcept { return aliasedName_; }
  [[nodiscard]] std::span<const Column> columns() const noexcept { return spec_->columns; }
  [[nodiscard]] std::vector<const Column*> primaryKey() const;
  [[nodiscard]] const TableDatabase& database() const noexcept { return *database_; }
  // The column under the aliased name, quoted: "excluded"."value".
  [[nodiscard]] QString qualifiedColumn(std::string_view sqlName) const;
  [[nodiscard]] QString createStatement() const { return createTableStatement(*spec_); }

  // The failures of a column map, in column order: a NULL for a NOT NULL
  // column, a text outside the length rule, and, when inserting, a required
  // column left out. Columns with a converter are left to the database.
  [[nodiscard]] IntegrityResult validateIntegrity(const ColumnMap& values, bool isInserting = false) const;

  // Deletes the rows matching `where` (SQL with `?` parameters bound to
  // `whereArguments`; "1" for every row). Returns the rows deleted.
  qint64 deleteWhere(Connection& connection, QStringView where,
                     std::span<const SqlValue> whereArguments = {}) const;

 protected:
  TableBase(const TableSpec& spec, const TableDatabase& database, QString alias);

  // `values` in column order with the client default of each absent column
  // that has one, computed at this moment.
  [[nodiscard]] ColumnMap withClientDefaults(const ColumnMap& values) const;

  // These run checked values; the typed wrappers below validate first.
  qint64 insertChecked(Connection& connection, const ColumnMap& row, InsertMode mode) const;
  // `row` is inserted; on a key conflict the columns of `update` are set.
  void upsertChecked(Connection& connection, const ColumnMap& row, const ColumnMap& update) const;
  qint64 updateChecked(Connection& connection, const ColumnMap& values, QStringView where,
                       std::span<const SqlValue> whereArguments) const;

 private:
  const TableSpec* spec_;
  const TableDatabase* database_;
  QString aliasedName_;
};

// The writes of a table with a companion. Every write validates the
// companion first and throws InvalidDataError, running no SQL, when it fails;
// SQLite's own errors (constraints among them) pass through as DatabaseError,
// and the transaction around the write decides what stands.
template <class Record, class Companion>
class Table : public TableBase {
 public:
  using RecordType = Record;
  using CompanionType = Companion;

  using TableBase::validateIntegrity;
  [[nodiscard]] IntegrityResult validateIntegrity(const Companion& value, bool isInserting = false) const {
    return validateIntegrity(value.toColumns(), isInserting);
  }

  // The values an insert of `value` writes, in column order: its present
  // slots and the client default of every absent column that has one,
  // computed now. For statements built by hand (multi-row inserts).
  [[nodiscard]] ColumnMap insertColumns(const Companion& value) const {
    const ColumnMap values = value.toColumns();
    refuseInvalid(value, values, true);
    return withClientDefaults(values);
  }

  // The values an update with `value` writes: its present slots.
  [[nodiscard]] ColumnMap updateColumns(const Companion& value) const {
    ColumnMap values = value.toColumns();
    refuseInvalid(value, values, false);
    return values;
  }

  // Columns left absent take their client default, computed now, or their
  // SQL default. Returns the new row's rowid; 0 when an insert-or-ignore
  // inserted nothing.
  qint64 insert(Connection& connection, const Companion& value, InsertMode mode = InsertMode::plain) const {
    return insertChecked(connection, insertColumns(value), mode);
  }

  // Inserts; on a conflict of the primary key updates the row with the
  // companion's present values instead (client defaults apply to the insert).
  void upsert(Connection& connection, const Companion& value) const {
    const ColumnMap values = value.toColumns();
    refuseInvalid(value, values, true);
    upsertChecked(connection, withClientDefaults(values), values);
  }

  // Writes the present values to the rows matching `where` (SQL with `?`
  // parameters bound to `whereArguments`). Returns the rows changed; a
  // companion with nothing present runs no statement and returns 0.
  qint64 update(Connection& connection, const Companion& value, QStringView where,
                const std::vector<SqlValue>& whereArguments = {}) const {
    return updateChecked(connection, updateColumns(value), where, whereArguments);
  }

 protected:
  using TableBase::TableBase;

 private:
  void refuseInvalid(const Companion& value, const ColumnMap& values, bool isInserting) const {
    IntegrityResult result = validateIntegrity(values, isInserting);
    if (!result.passed()) throw InvalidDataError(value.toString(), std::move(result));
  }
};

}  // namespace pv
