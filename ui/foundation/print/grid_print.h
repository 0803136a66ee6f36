// Printing a grid: the column widths, the print fonts, the page layout that
// paints onto any paged device (a PDF in memory or the print dialog's
// printer), and the print through a dialog. UI thread, apart from
// gridColumnPlan.
#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QWidget;

namespace pv {

class Clock;
struct ReportGrid;

// The width rule of one printed column.
struct GridColumn {
  bool intrinsic = false;  // exactly as wide as its widest cell
  double flex = 0;         // otherwise its share of what the intrinsic columns leave
  friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// One per header: columns of 14 characters or fewer keep their natural width
// unless together they would need more than 70% of `availableWidth` (points);
// every weight is the column's length capped at 30, plus 3.
[[nodiscard]] std::vector<GridColumn> gridColumnPlan(const ReportGrid& grid, double availableWidth);

// The two faces registered with the font database for one print; removed
// again when the last copy goes.
struct PrintFonts {
  QString regular;  // family names as registered
  QString bold;
  QStringList fallback{};  // always empty
  std::shared_ptr<const void> registration{};
};

// Where the application keeps its print fonts.
inline constexpr char kPrintFontFolder[] = ":/assets/fonts/";

// Registers "Roboto-Regular.ttf" and "Roboto-Bold.ttf" from `folder`; throws
// Error naming the file that is missing or unreadable.
[[nodiscard]] PrintFonts loadPrintFonts(const QString& folder = QString::fromLatin1(kPrintFontFolder));

// A paper size and its margins, in points.
struct PageFormat {
  QSizeF size;
  QMarginsF margins;
};
// A4 portrait with 2 cm margins.
[[nodiscard]] PageFormat a4Portrait();

// Lays the grid out on `device` under `title`, turning portrait paper to
// landscape for grids of seven columns or more, one table flowing over as
// many pages as it needs, each with the title and a footer of `timestamp`
// and the page number.
void paintGrid(QPagedPaintDevice& device, const ReportGrid& grid, const QString& title, const PrintFonts& fonts,
               const QString& timestamp);
// The lines each cell breaks into when the grid is laid out on `device`
// (turned as paintGrid turns it): the header row, the body rows and the
// total row, one list of lines per cell. Nothing is painted.
[[nodiscard]] std::vector<std::vector<QStringList>> printedCellLines(QPagedPaintDevice& device, const ReportGrid& grid,
                                                                     const PrintFonts& fonts);
// The same layout as a PDF document for one page format.
[[nodiscard]] QByteArray buildGridPdf(const ReportGrid& grid, const QString& title, const PrintFonts& fonts,
                                      const PageFormat& format, const QString& timestamp);

// The print dialog: shows `initial` paper first and calls `layout` on the
// device to print to whenever it needs the document; returns once closed,
// printed or not. A failure of `layout` is the dialog's to report.
class GridPrintDialog {
 public:
  using Layout = std::function<void(QPagedPaintDevice&)>;
  virtual ~GridPrintDialog() = default;
  virtual void exec(const QString& documentName, const PageFormat& initial, const Layout& layout) = 0;
};
// Qt's print preview over `context`.
[[nodiscard]] std::unique_ptr<GridPrintDialog> platformPrintDialog(QWidget* context);

// Loads the fonts (a missing one throws before the dialog opens), takes the
// local time from `clock` once as "yyyy-MM-dd HH:mm" and prints through the
// dialog, which may lay the grid out again for each paper choice.
void printGrid(const ReportGrid& grid, const QString& title, GridPrintDialog& dialog, const Clock& clock,
               const QString& fontFolder = QString::fromLatin1(kPrintFontFolder));

}  // namespace pv
