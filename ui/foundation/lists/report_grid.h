// The table that list screens export and print, and its three text forms.
// Values and pure functions; callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace pv {

struct ReportGrid {
  QStringList headings{};
  std::vector<bool> rightAligned{};  // one per column; a missing flag is left-aligned
  std::vector<QStringList> rows{};
  std::optional<QStringList> totals{};
  std::set<int> boldRows{};  // positions in `rows`
};

// Headings, rows, then totals; every cell in double quotes with inner quotes
// doubled, cells separated by ",", each line ended by a line feed.
[[nodiscard]] QString gridToCsv(const ReportGrid& grid);
// The same lines with cells separated by a tab and nothing quoted.
[[nodiscard]] QString gridToTxt(const ReportGrid& grid);
// A standalone UTF-8 page titled and headed `title`: a bordered table with
// the bold rows and the totals in bold; "&", "<" and ">" escaped.
[[nodiscard]] QString gridToHtml(const ReportGrid& grid, const QString& title);

}  // namespace pv
