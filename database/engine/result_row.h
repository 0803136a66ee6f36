// A view of the current row of a Statement, read by column index or looked
// up by column name. Valid until the statement steps again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <span>
#include <string_view>

#include "database/engine/sql_value.h"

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
  const Statement* statement_;
};

}  // namespace pv
