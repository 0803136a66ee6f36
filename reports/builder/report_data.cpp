#include "reports/builder/report_data.h"

#include <algorithm>

namespace pv {

ReportGrid ReportData::csvGrid() const {
  ReportGrid csv = grid;
  if (!csvFirstCells) return csv;
  const qsizetype count = std::min<qsizetype>(csvFirstCells->size(), static_cast<qsizetype>(csv.rows.size()));
  for (qsizetype at = 0; at < count; ++at) {
    QStringList& row = csv.rows[static_cast<std::size_t>(at)];
    if (!row.isEmpty()) row[0] = csvFirstCells->at(at);
  }
  return csv;
}

}  // namespace pv
