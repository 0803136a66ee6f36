// One value as SQLite binds and returns it (NULL, a 64-bit integer, a double,
// a text or bytes), and the column maps that companions turn into: values
// keyed by SQL column name, in column order. Plain values, safe to share.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>
#include <variant>
#include <vector>

namespace pv {

struct SqlNull {
  friend bool operator==(SqlNull, SqlNull) = default;
};

using SqlValue = std::variant<SqlNull, qint64, double, QString, QByteArray>;

[[nodiscard]] inline bool isSqlNull(const SqlValue& value) noexcept {
  return std::holds_alternative<SqlNull>(value);
}

// One entry of a column map. `name` refers to a compiled-in column name and
// stays valid for the life of the program.
struct ColumnValue {
  std::string_view name;
  SqlValue value;
  friend bool operator==(const ColumnValue&, const ColumnValue&) = default;
};

using ColumnMap = std::vector<ColumnValue>;

// The entry named `name`, or nullptr.
[[nodiscard]] const SqlValue* findColumn(const ColumnMap& columns, std::string_view name) noexcept;

// "NULL", 12, 1.5, 'text' (inner quotes doubled), x'0a1b': for test messages
// and diagnostics of values that are not secret.
[[nodiscard]] QString describeSqlValue(const SqlValue& value);

}  // namespace pv
