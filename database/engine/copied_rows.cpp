#include "database/engine/copied_rows.h"

#include <sqlite3.h>

#include "core/error.h"
#include "database/engine/column.h"
#include "database/engine/statement.h"

namespace pv {
namespace {

SqlType typeOf(sqlite3_value* value) noexcept {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return SqlType::integer;
    case SQLITE_FLOAT: return SqlType::real;
    case SQLITE_TEXT: return SqlType::text;
    case SQLITE_BLOB: return SqlType::blob;
    default: return SqlType::null;
  }
}

constexpr char kNoBytes[] = "";

}  // namespace

CopiedRows::CopiedRows(const Statement& statement, const TableSpec& spec) : spec_(spec) {
  const std::span<const int> indices = statement.row().columnIndices(spec, {});
  from_.assign(indices.begin(), indices.end());
  at_.reserve(from_.size());
  bytes_.reserve(from_.size());
  for (std::size_t i = 0; i < from_.size(); ++i) {
    at_.push_back(from_[i] < 0 ? -1 : static_cast<int>(i));
    // Text and decimal fields read any value as text, blob fields as a blob
    // (SQLite's conversions); the other kinds read numbers, and the bytes of a
    // stored text or blob only to name it when they refuse it.
    switch (spec.columns[i].kind) {
      case ColumnKind::text:
      case ColumnKind::decimal: bytes_.push_back(Bytes::asText); break;
      case ColumnKind::blob: bytes_.push_back(Bytes::asBlob); break;
      default: bytes_.push_back(Bytes::whenStored); break;
    }
  }
}

void CopiedRows::clear() noexcept {
  rows_ = 0;
  cells_.clear();
  heap_.clear();
}

void CopiedRows::copy(const Statement& statement) {
  sqlite3_stmt* const handle = statement.handle();
  for (std::size_t i = 0; i < from_.size(); ++i) {
    Cell& cell = cells_.emplace_back();
    cell.integer = 0;
    cell.offset = 0;
    cell.size = 0;
    cell.hasBytes = false;
    cell.nullText = false;
    if (from_[i] < 0) {
      cell.type = SqlType::null;
      continue;
    }
    sqlite3_value* const value = sqlite3_column_value(handle, from_[i]);
    cell.type = typeOf(value);
    Bytes wanted = bytes_[i];
    switch (cell.type) {
      case SqlType::null: continue;
      case SqlType::integer: cell.integer = sqlite3_value_int64(value); break;
      case SqlType::real: cell.real = sqlite3_value_double(value); break;
      case SqlType::text:
        if (wanted == Bytes::whenStored) wanted = Bytes::asText;
        break;
      case SqlType::blob:
        if (wanted == Bytes::whenStored) wanted = Bytes::asBlob;
        break;
    }
    if (wanted == Bytes::whenStored) continue;
    const void* data = nullptr;
    int size = 0;
    if (wanted == Bytes::asText) {
      data = sqlite3_value_text(value);
      size = data == nullptr ? 0 : sqlite3_value_bytes(value);
      cell.nullText = data == nullptr;
    } else {
      data = sqlite3_value_blob(value);
      size = sqlite3_value_bytes(value);
    }
    cell.hasBytes = true;
    cell.offset = heap_.size();
    cell.size = size;
    if (size > 0) {
      const char* const from = static_cast<const char*>(data);
      heap_.insert(heap_.end(), from, from + size);
    }
  }
  ++rows_;
}

std::span<const int> CopiedRow::columnIndices(const TableSpec& spec, QStringView tablePrefix) const {
  if (&spec != &rows_->spec_ || !tablePrefix.isEmpty()) throw ArgumentError("spec", "is not the one copied");
  return rows_->at_;
}

qint64 CopiedRow::integer(int index) const noexcept {
  const CopiedRows::Cell& c = cell(index);
  if (c.type == SqlType::integer) return c.integer;
  if (c.type == SqlType::real) return static_cast<qint64>(c.real);
  return 0;
}

double CopiedRow::real(int index) const noexcept {
  const CopiedRows::Cell& c = cell(index);
  if (c.type == SqlType::real) return c.real;
  if (c.type == SqlType::integer) return static_cast<double>(c.integer);
  return 0.0;
}

std::string_view CopiedRow::utf8(int index) const noexcept {
  const CopiedRows::Cell& c = cell(index);
  if (!c.hasBytes || c.nullText) return {};
  if (c.size == 0) return {kNoBytes, 0};
  return {rows_->heap_.data() + c.offset, static_cast<std::size_t>(c.size)};
}

QString CopiedRow::text(int index) const {
  const std::string_view bytes = utf8(index);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray CopiedRow::blob(int index) const {
  const CopiedRows::Cell& c = cell(index);
  if (!c.hasBytes || c.size == 0) return QByteArray("");  // the empty blob, not null
  return {rows_->heap_.data() + c.offset, static_cast<qsizetype>(c.size)};
}

SqlValue CopiedRow::value(int index) const {
  switch (type(index)) {
    case SqlType::integer: return integer(index);
    case SqlType::real: return real(index);
    case SqlType::text: return text(index);
    case SqlType::blob: return blob(index);
    case SqlType::null: break;
  }
  return SqlNull{};
}

}  // namespace pv
