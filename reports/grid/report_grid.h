// The one table every export and print of the application goes through, and
// its three text forms. Values and pure functions; callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace pv {

// Cells are finished display texts: the grid formats nothing. Builders keep
// one flag per header and at most one cell per header in every row.
struct ReportGrid {
  QStringList headers{};
  std::vector<bool> numeric{};  // one per column; a missing flag is not numeric
  std::vector<QStringList> rows{};
  std::optional<QStringList> totals{};  // an empty list is a total row without cells
  std::set<int> subtotalRows{};         // positions in `rows` written in bold

  // Seven columns or more print across the page.
  [[nodiscard]] bool landscape() const { return headers.size() > 6; }
};

// Headers, rows, then totals; every cell in double quotes with inner quotes
// doubled, cells separated by ",", each line ended by a line feed. Cells are
// written as they stand: a line break stays inside its quotes.
[[nodiscard]] QString gridToCsv(const ReportGrid& grid);
// The same lines with cells joined by a tab; nothing quoted or escaped.
[[nodiscard]] QString gridToTxt(const ReportGrid& grid);
// A standalone UTF-8 page titled and headed `title`: a bordered table with
// the numeric columns to the right and the subtotal rows and the totals in
// bold; only "&", "<" and ">" are escaped.
[[nodiscard]] QString gridToHtml(const ReportGrid& grid, const QString& title);

// The grid without its first column headed exactly "Number", or a copy of
// the grid when it has none. The subtotal rows stay as they are.
[[nodiscard]] ReportGrid withoutColumn(const ReportGrid& grid);

}  // namespace pv
