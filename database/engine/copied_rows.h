// Rows of a statement copied out column by column, so that they can be mapped
// to records off the worker while the worker steps on. A CopiedRow reads like
// the ResultRow it was copied from: the same types and values, the same texts
// (a NULL and an empty text stay apart), so a table's mapping refuses exactly
// what it refuses there. Only the columns of one table are copied.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"

namespace pv {

class Statement;
struct TableSpec;
class CopiedRow;

class CopiedRows {
 public:
  // For the columns of `spec` in the results of `statement` (which has
  // resolved them: ResultRow::columnIndices).
  CopiedRows(const Statement& statement, const TableSpec& spec);

  // Appends the row the statement stands at.
  void copy(const Statement& statement);
  void clear() noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return rows_; }
  [[nodiscard]] CopiedRow row(std::size_t at) const noexcept;

 private:
  friend class CopiedRow;

  // What each copied column needs besides its number: the bytes its mapping
  // may ask for, as text or as a blob.
  enum class Bytes : unsigned char { whenStored, asText, asBlob };

  struct Cell {
    union {
      qint64 integer;
      double real;
    };
    std::size_t offset;
    int size;
    SqlType type;
    bool hasBytes;
    bool nullText;  // the text of the value reads as no text at all
  };

  const TableSpec& spec_;
  std::vector<int> from_;  // per column of the spec, its result column or -1
  std::vector<int> at_;    // per column of the spec, its cell in a row or -1
  std::vector<Bytes> bytes_;
  std::size_t rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<char> heap_;
};

class CopiedRow {
 public:
  [[nodiscard]] int columnCount() const noexcept { return static_cast<int>(rows_->from_.size()); }
  // Where each column of `spec` stands here; only the spec copied, without a prefix.
  [[nodiscard]] std::span<const int> columnIndices(const TableSpec& spec, QStringView tablePrefix) const;

  [[nodiscard]] SqlType type(int index) const noexcept { return cell(index).type; }
  [[nodiscard]] bool isNull(int index) const noexcept { return type(index) == SqlType::null; }
  [[nodiscard]] qint64 integer(int index) const noexcept;
  [[nodiscard]] double real(int index) const noexcept;
  [[nodiscard]] std::string_view utf8(int index) const noexcept;
  [[nodiscard]] QString text(int index) const;
  [[nodiscard]] QByteArray blob(int index) const;
  [[nodiscard]] SqlValue value(int index) const;

 private:
  friend class CopiedRows;
  CopiedRow(const CopiedRows* rows, std::size_t row) noexcept : rows_(rows), row_(row) {}
  [[nodiscard]] const CopiedRows::Cell& cell(int index) const noexcept {
    return rows_->cells_[row_ * rows_->from_.size() + static_cast<std::size_t>(index)];
  }

  const CopiedRows* rows_;
  std::size_t row_;
};

inline CopiedRow CopiedRows::row(std::size_t at) const noexcept { return {this, at}; }

}  // namespace pv
