#include "database/engine/column.h"

namespace pv {

int TableSpec::indexOf(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].sqlName == name) return static_cast<int>(i);
  }
  return -1;
}

std::string_view sqlType(ColumnKind kind) noexcept {
  switch (kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
    case ColumnKind::calendarDay: return "INTEGER";
    case ColumnKind::text:
    case ColumnKind::decimal: return "TEXT";
    case ColumnKind::real: return "REAL";
    case ColumnKind::blob: return "BLOB";
  }
  return "BLOB";
}

}  // namespace pv
