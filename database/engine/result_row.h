// A view of the current row of a Statement, read by column index or looked
// up by column name. Valid until the statement steps again. A field is
// usually asked its type and then its value: the view keeps the last column
// it looked at, so the second question goes to the value directly.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <span>
#include <string_view>

#include "database/engine/sql_value.h"

struct sqlite3_value;

namespace pv {

class Statement;
struct TableSpec;

enum class SqlType { integer, real, text, blob, null };

class ResultRow {
 public:
  explicit ResultRow(const Statement& statement) noexcept : statement_(&statement) {}

  [[nodiscard]] int columnCount() const noexcept;
  // The index of the result column named `key` (exact match), or -1.
  [[nodiscard]] int indexOf(QStringView key) const;

  // Where each column of `spec` stands in this result: the result column named
  // like it, or prefix "." name with a prefix; -1 where there is none.
  // Cached per statement, so a large read resolves names once.
  [[nodiscard]] std::span<const int> columnIndices(const TableSpec& spec, QStringView tablePrefix) const;

  [[nodiscard]] SqlType type(int index) const noexcept;
  [[nodiscard]] bool isNull(int index) const noexcept { return type(index) == SqlType::null; }
  [[nodiscard]] qint64 integer(int index) const noexcept;
  [[nodiscard]] double real(int index) const noexcept;
  // UTF-8 bytes of the value as text; valid until the next read of this column.
  [[nodiscard]] std::string_view utf8(int index) const noexcept;
  [[nodiscard]] QString text(int index) const;
  [[nodiscard]] QByteArray blob(int index) const;
  [[nodiscard]] SqlValue value(int index) const;

 private:
  // The value of result column `index`, the last one asked for kept.
  [[nodiscard]] sqlite3_value* column(int index) const noexcept;

  const Statement* statement_;
  mutable int lastIndex_ = -1;
  mutable sqlite3_value* lastValue_ = nullptr;
};

}  // namespace pv
