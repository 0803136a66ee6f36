#include "ui/foundation/print/grid_print.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QtDebug>

#include <algorithm>
#include <optional>

#include "core/clock.h"
#include "core/error.h"
#include "reports/grid/report_grid.h"

namespace pv {
namespace {

constexpr int kNarrowBelow = 15;         // characters
constexpr double kNarrowPerChar = 5.6;   // points
constexpr double kNarrowExtra = 10;      // points
constexpr double kNarrowShare = 0.7;     // of the line
constexpr int kWeightCap = 30;
constexpr double kWeightExtra = 3;

constexpr double kBodySize = 12;
constexpr double kTitleSize = 18;
constexpr double kFooterSize = 8;
constexpr double kTitleGap = 12;
constexpr double kFooterGap = 8;
constexpr double kInset = 4;
constexpr double kRuleWidth = 0.5;
const QColor kRule(189, 189, 189);
const QColor kHeaderFill(224, 224, 224);
const QColor kTotalFill(245, 245, 245);

QString gridCell(const QStringList& row, int column) { return column < row.size() ? row.at(column) : QString(); }

bool numericAt(const ReportGrid& grid, int column) {
  return column < static_cast<int>(grid.numeric.size()) && grid.numeric[static_cast<std::size_t>(column)];
}

// QTextLayout breaks lines only at its own separator.
QString printable(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return out;
}

struct PrintRow {
  const QStringList* cells;
  bool bold;
  std::optional<QColor> fill;
};

class GridPainter {
 public:
  GridPainter(QPagedPaintDevice& device, const ReportGrid& grid, const QString& title, const PrintFonts& fonts,
              const QString& timestamp)
      : device_(device), grid_(grid), title_(title), timestamp_(timestamp),
        scale_(device.logicalDpiY() / 72.0) {
    regular_ = QFont(fonts.regular);
    regular_.setWeight(QFont::Normal);
    regular_.setPointSizeF(kBodySize);
    bold_ = QFont(fonts.bold);
    bold_.setWeight(QFont::Bold);
    bold_.setPointSizeF(kBodySize);
    titleFont_ = bold_;
    titleFont_.setPointSizeF(kTitleSize);
    footerFont_ = regular_;
    footerFont_.setPointSizeF(kFooterSize);
  }

  void paint() {
    QPainter painter;
    if (!painter.begin(&device_)) throw Error("could not start the printed page");
    painter_ = &painter;
    width_ = device_.width();
    height_ = device_.height();
    const double titleHeight = QFontMetricsF(titleFont_, &device_).height();
    const double footerHeight = QFontMetricsF(footerFont_, &device_).height();
    bodyTop_ = titleHeight + pt(kTitleGap);
    footerTop_ = height_ - footerHeight;
    bodyBottom_ = footerTop_ - pt(kFooterGap);

    std::vector<PrintRow> rows;
    rows.reserve(grid_.rows.size() + 2);
    rows.push_back({&grid_.headers, true, kHeaderFill});
    for (std::size_t i = 0; i < grid_.rows.size(); ++i) {
      rows.push_back({&grid_.rows[i], grid_.subtotalRows.contains(static_cast<int>(i)), std::nullopt});
    }
    if (grid_.totals.has_value()) rows.push_back({&*grid_.totals, true, kTotalFill});
    planWidths(rows);

    startPage();
    double y = bodyTop_;
    bool pageHasRows = false;
    for (const PrintRow& row : rows) {
      std::vector<std::unique_ptr<QTextLayout>> layouts;
      const double rowHeight = layOut(row, layouts);
      // A row taller than a whole page is drawn on its own page and cut.
      if (pageHasRows && y + rowHeight > bodyBottom_) {
        finishPage();
        if (!device_.newPage()) throw Error("could not add a printed page");
        startPage();
        y = bodyTop_;
      }
      draw(row, layouts, y, rowHeight);
      y += rowHeight;
      pageHasRows = true;
    }
    finishPage();
    painter.end();
  }

 private:
  [[nodiscard]] double pt(double points) const { return points * scale_; }

  void planWidths(const std::vector<PrintRow>& rows) {
    const int columns = static_cast<int>(grid_.headers.size());
    const std::vector<GridColumn> plan = gridColumnPlan(grid_, width_ / scale_);
    widths_.assign(static_cast<std::size_t>(columns), 0.0);
    double fixed = 0;
    double weights = 0;
    const QFontMetricsF regular(regular_, &device_);
    const QFontMetricsF bold(bold_, &device_);
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (!plan[at].intrinsic) {
        weights += plan[at].flex;
        continue;
      }
      double widest = 0;
      for (const PrintRow& row : rows) {
        const QFontMetricsF& metrics = row.bold ? bold : regular;
        for (const QString& line : gridCell(*row.cells, c).split(QLatin1Char('\n'))) {
          widest = std::max(widest, metrics.horizontalAdvance(line));
        }
      }
      widths_[at] = widest + pt(2 * kInset);
      fixed += widths_[at];
    }
    if (weights == 0 && fixed > 0) {
      // Only intrinsic columns: they stretch so that the table still spans the line.
      for (double& width : widths_) width *= width_ / fixed;
      return;
    }
    const double left = std::max(0.0, width_ - fixed);
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (!plan[at].intrinsic && weights > 0) widths_[at] = left * plan[at].flex / weights;
    }
  }

  double layOut(const PrintRow& row, std::vector<std::unique_ptr<QTextLayout>>& layouts) {
    double tallest = 0;
    const int columns = static_cast<int>(widths_.size());
    layouts.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      auto layout = std::make_unique<QTextLayout>(printable(gridCell(*row.cells, c)), row.bold ? bold_ : regular_,
                                                  &device_);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      option.setAlignment((numericAt(grid_, c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
      layout->setTextOption(option);
      const double lineWidth = std::max(0.0, widths_[static_cast<std::size_t>(c)] - pt(2 * kInset));
      double height = 0;
      layout->beginLayout();
      for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
      }
      layout->endLayout();
      tallest = std::max(tallest, height);
      layouts.push_back(std::move(layout));
    }
    return tallest + pt(2 * kInset);
  }

  void draw(const PrintRow& row, const std::vector<std::unique_ptr<QTextLayout>>& layouts, double y,
            double rowHeight) {
    QPen rule(kRule);
    rule.setWidthF(pt(kRuleWidth));
    double x = 0;
    for (std::size_t c = 0; c < layouts.size(); ++c) {
      const QRectF box(x, y, widths_[c], rowHeight);
      if (row.fill.has_value()) painter_->fillRect(box, *row.fill);
      painter_->setPen(Qt::black);
      layouts[c]->draw(painter_, QPointF(x + pt(kInset), y + pt(kInset)));
      painter_->setPen(rule);
      painter_->setBrush(Qt::NoBrush);
      painter_->drawRect(box);
      x += widths_[c];
    }
  }

  void startPage() {
    ++page_;
    painter_->setPen(Qt::black);
    painter_->setFont(titleFont_);
    painter_->drawText(QRectF(0, 0, width_, bodyTop_), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
  }

  void finishPage() {
    painter_->setPen(Qt::black);
    painter_->setFont(footerFont_);
    const double lineHeight = height_ - footerTop_;
    painter_->drawText(QRectF(0, footerTop_, width_ / 2, lineHeight), Qt::AlignLeft | Qt::AlignTop, timestamp_);
    painter_->drawText(QRectF(0, footerTop_, width_, lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(page_));
  }

  QPagedPaintDevice& device_;
  const ReportGrid& grid_;
  const QString& title_;
  const QString& timestamp_;
  double scale_;  // device units per point
  QFont regular_, bold_, titleFont_, footerFont_;
  QPainter* painter_ = nullptr;
  double width_ = 0, height_ = 0, bodyTop_ = 0, bodyBottom_ = 0, footerTop_ = 0;
  std::vector<double> widths_;
  int page_ = 0;
};

QPageLayout pageLayoutOf(const PageFormat& format) {
  const bool wide = format.size.width() > format.size.height();
  const QSizeF upright = wide ? format.size.transposed() : format.size;
  return QPageLayout(QPageSize(upright, QPageSize::Point), wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                     format.margins, QPageLayout::Point);
}

struct FontRegistration {
  std::vector<int> ids;
  ~FontRegistration() {
    for (int id : ids) QFontDatabase::removeApplicationFont(id);
  }
};

class PreviewPrintDialog final : public GridPrintDialog {
 public:
  explicit PreviewPrintDialog(QWidget* context) : context_(context) {}
  void exec(const QString& documentName, const PageFormat& initial, const Layout& layout) override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setPageLayout(pageLayoutOf(initial));
    QPrintPreviewDialog dialog(&printer, context_);
    dialog.setObjectName(QStringLiteral("grid-print-dialog"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&layout](QPrinter* target) {
      // Exceptions must not cross Qt's signal delivery.
      try {
        layout(*target);
      } catch (const std::exception& error) {
        qWarning("grid print layout failed: %s", error.what());
      }
    });
    dialog.exec();
  }

 private:
  QWidget* context_;
};

}  // namespace

std::vector<GridColumn> gridColumnPlan(const ReportGrid& grid, double availableWidth) {
  const int columns = static_cast<int>(grid.headers.size());
  std::vector<int> lengths(static_cast<std::size_t>(columns), 0);
  const auto widen = [&lengths, columns](const QStringList& row) {
    for (int c = 0; c < std::min(columns, static_cast<int>(row.size())); ++c) {
      lengths[static_cast<std::size_t>(c)] = std::max(lengths[static_cast<std::size_t>(c)], static_cast<int>(row[c].size()));
    }
  };
  widen(grid.headers);
  for (const QStringList& row : grid.rows) widen(row);
  if (grid.totals.has_value()) widen(*grid.totals);

  double narrowEstimate = 0;
  for (int length : lengths) {
    if (length < kNarrowBelow) narrowEstimate += kNarrowPerChar * length + kNarrowExtra;
  }
  const bool keepNarrow = narrowEstimate <= kNarrowShare * availableWidth;
  std::vector<GridColumn> plan;
  plan.reserve(lengths.size());
  for (int length : lengths) {
    plan.push_back({.intrinsic = keepNarrow && length < kNarrowBelow,
                    .flex = std::min(length, kWeightCap) + kWeightExtra});
  }
  return plan;
}

PrintFonts loadPrintFonts(const QString& folder) {
  auto registration = std::make_shared<FontRegistration>();
  const auto add = [&](const QString& name) {
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly)) {
      throw Error(QStringLiteral("the print font %1 is missing").arg(file.fileName()).toStdString());
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (id >= 0) registration->ids.push_back(id);
    if (families.isEmpty()) {
      throw Error(QStringLiteral("the print font %1 could not be read").arg(file.fileName()).toStdString());
    }
    return families.first();
  };
  PrintFonts fonts;
  fonts.regular = add(QStringLiteral("Roboto-Regular.ttf"));
  fonts.bold = add(QStringLiteral("Roboto-Bold.ttf"));
  fonts.registration = std::move(registration);
  return fonts;
}

PageFormat a4Portrait() {
  constexpr double kMargin = 56.69;  // 2 cm
  return {.size = QSizeF(595.28, 841.89), .margins = QMarginsF(kMargin, kMargin, kMargin, kMargin)};
}

void paintGrid(QPagedPaintDevice& device, const ReportGrid& grid, const QString& title, const PrintFonts& fonts,
               const QString& timestamp) {
  const QRectF full = device.pageLayout().fullRect(QPageLayout::Point);
  if (grid.landscape() && full.width() < full.height()) {
    // Margins keep their sides; only the paper turns.
    device.setPageOrientation(device.pageLayout().orientation() == QPageLayout::Portrait ? QPageLayout::Landscape
                                                                                       : QPageLayout::Portrait);
  }
  GridPainter(device, grid, title, fonts, timestamp).paint();
}

QByteArray buildGridPdf(const ReportGrid& grid, const QString& title, const PrintFonts& fonts,
                        const PageFormat& format, const QString& timestamp) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setPageLayout(pageLayoutOf(format));
    paintGrid(writer, grid, title, fonts, timestamp);
  }
  return buffer.data();
}

std::unique_ptr<GridPrintDialog> platformPrintDialog(QWidget* context) {
  return std::make_unique<PreviewPrintDialog>(context);
}

void printGrid(const ReportGrid& grid, const QString& title, GridPrintDialog& dialog, const Clock& clock,
               const QString& fontFolder) {
  const PrintFonts fonts = loadPrintFonts(fontFolder);
  const QString timestamp = clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  dialog.exec(title, a4Portrait(), [&](QPagedPaintDevice& device) { paintGrid(device, grid, title, fonts, timestamp); });
}

}  // namespace pv
