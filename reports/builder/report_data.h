// One laid-out report: its title, the grid for the screen, the chart above
// it, whether rows open their transactions, the grid for CSV files and the
// currencies converted one to one. Plain values with no toolkit types: the
// chart is a description whose colours are roles and palette positions,
// resolved by the view against the theme. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

#include "reports/grid/report_grid.h"

namespace pv {

// The theme colour a chart part takes.
enum class ChartColorRole { positive, negative };

// One slice of a pie: its amount as a floating-point number and its
// position in the theme's categorical palette.
struct ReportPieSlice {
  QString label{};
  double value = 0;
  int paletteIndex = 0;

  friend bool operator==(const ReportPieSlice&, const ReportPieSlice&) = default;
};

// A bar chart in a box of fixed height: bars above zero in the positive
// colour, below in the negative one. Labels may repeat.
struct ReportBarChart {
  QStringList labels{};
  std::vector<double> values{};
  int height = 200;
  ChartColorRole positiveColor = ChartColorRole::positive;
  ChartColorRole negativeColor = ChartColorRole::negative;
  QString semanticLabel = QStringLiteral("Bar chart");

  friend bool operator==(const ReportBarChart&, const ReportBarChart&) = default;
};

// One pie under its heading; "No data" when it has no slice.
struct ReportPiePanel {
  QString title{};
  std::vector<ReportPieSlice> slices{};
  QString emptyText = QStringLiteral("No data");
  QString semanticLabel = QStringLiteral("Pie chart");

  friend bool operator==(const ReportPiePanel&, const ReportPiePanel&) = default;
};

// The income and expense pies: side by side with equal widths from
// `sideBySideFrom` units of width, else income above expense; `gap` apart.
struct ReportPiePair {
  ReportPiePanel income{};
  ReportPiePanel expense{};
  int sideBySideFrom = 560;
  int gap = 16;

  friend bool operator==(const ReportPiePair&, const ReportPiePair&) = default;
};

using ReportChart = std::variant<ReportBarChart, ReportPiePanel, ReportPiePair>;

struct ReportData {
  QString title{};
  ReportGrid grid{};
  std::optional<ReportChart> chart{};
  bool drillDown = false;               // a row's first cell names the transactions it opens
  // The CSV file's first cell of each row, where the file writes a plain
  // date or period in place of the screen's; none: CSV files take `grid`.
  std::optional<QStringList> csvFirstCells{};
  QStringList fallbackCodes{};  // converted at 1 for want of a rate, first met first

  // The grid as CSV files write it; made when asked, since it differs in one
  // column only and a transactions report has a row per split line.
  [[nodiscard]] ReportGrid csvGrid() const;
};

}  // namespace pv
