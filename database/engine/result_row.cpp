#include "database/engine/result_row.h"

#include <sqlite3.h>

#include "database/engine/column.h"
#include "database/engine/internal/statement_names.h"
#include "database/engine/statement.h"

namespace pv {

int ResultRow::columnCount() const noexcept { return statement_->columnCount(); }

int ResultRow::indexOf(QStringView key) const {
  const auto& columns = statement_->names().columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == key) return static_cast<int>(i);
  }
  return -1;
}

std::span<const int> ResultRow::columnIndices(const TableSpec& spec, QStringView tablePrefix) const {
  auto& names = statement_->names();
  for (const auto& entry : names.resolved) {
    if (entry.spec == &spec && entry.prefix == tablePrefix) return entry.indices;
  }
  Statement::Names::Resolved entry{&spec, tablePrefix.toString(), {}};
  entry.indices.reserve(spec.columns.size());
  QString key;
  for (const Column& column : spec.columns) {
    key.clear();
    if (!tablePrefix.isEmpty()) {
      key += tablePrefix;
      key += QLatin1Char('.');
    }
    key += QLatin1String(column.sqlName.data(), static_cast<qsizetype>(column.sqlName.size()));
    entry.indices.push_back(indexOf(key));
  }
  names.resolved.push_back(std::move(entry));
  return names.resolved.back().indices;
}

sqlite3_value* ResultRow::column(int index) const noexcept {
  if (index != lastIndex_) {
    lastValue_ = sqlite3_column_value(statement_->handle(), index);
    lastIndex_ = index;
  }
  return lastValue_;
}

SqlType ResultRow::type(int index) const noexcept {
  switch (sqlite3_value_type(column(index))) {
    case SQLITE_INTEGER: return SqlType::integer;
    case SQLITE_FLOAT: return SqlType::real;
    case SQLITE_TEXT: return SqlType::text;
    case SQLITE_BLOB: return SqlType::blob;
    default: return SqlType::null;
  }
}

qint64 ResultRow::integer(int index) const noexcept { return sqlite3_value_int64(column(index)); }

double ResultRow::real(int index) const noexcept { return sqlite3_value_double(column(index)); }

std::string_view ResultRow::utf8(int index) const noexcept {
  sqlite3_value* value = column(index);
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  const int bytes = sqlite3_value_bytes(value);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
}

QString ResultRow::text(int index) const {
  const std::string_view bytes = utf8(index);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray ResultRow::blob(int index) const {
  sqlite3_value* value = column(index);
  const void* data = sqlite3_value_blob(value);
  const int bytes = sqlite3_value_bytes(value);
  if (data == nullptr) return QByteArray("");  // the empty blob, not null
  return {static_cast<const char*>(data), bytes};
}

SqlValue ResultRow::value(int index) const {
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
