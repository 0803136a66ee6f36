// Turns the lines of withSubtotals into grid rows, recording where the
// subtotal lines land. Header-only over the kind's two cell functions.
#pragma once

#include <QStringList>

#include <span>
#include <variant>

#include "reports/grid/report_grid.h"
#include "reports/grid/subtotals.h"

namespace pv {

// Appends a row per line: a RowLine through `rowCells` (row to cells), a
// SubtotalOf through `subtotalCells` (rows to cells), its position added to
// the grid's subtotalRows.
template <class Row, class RowCells, class SubtotalCells>
void appendSubtotalLines(ReportGrid& grid, std::span<const SubtotalLine<Row>> lines, RowCells rowCells,
                         SubtotalCells subtotalCells) {
  grid.rows.reserve(grid.rows.size() + lines.size());
  for (const SubtotalLine<Row>& line : lines) {
    if (const auto* one = std::get_if<RowLine<Row>>(&line)) {
      grid.rows.push_back(rowCells(one->row));
    } else {
      grid.subtotalRows.insert(static_cast<int>(grid.rows.size()));
      grid.rows.push_back(subtotalCells(std::span<const Row>(std::get<SubtotalOf<Row>>(line).rows)));
    }
  }
}

}  // namespace pv
