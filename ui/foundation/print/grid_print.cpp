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
#include <cmath>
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
constexpr double kSmallestBody = 5;  // the table's type shrinks no further to hold its amounts
constexpr int kFitAttempts = 6;
constexpr int kLeastTextChars = 12;  // the narrowest a long text column becomes
constexpr double kHalfStep = 0.5 / 64;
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
    width_ = device_.width();
    height_ = device_.height();
    rows_.reserve(grid_.rows.size() + 2);
    rows_.push_back({&grid_.headers, true, kHeaderFill});
    for (std::size_t i = 0; i < grid_.rows.size(); ++i) {
      rows_.push_back({&grid_.rows[i], grid_.subtotalRows.contains(static_cast<int>(i)), std::nullopt});
    }
    if (grid_.totals.has_value()) rows_.push_back({&*grid_.totals, true, kTotalFill});
    fitTable();
  }

  // Each row's cells as the lines they break into.
  [[nodiscard]] std::vector<std::vector<QStringList>> cellLines() {
    std::vector<std::vector<QStringList>> lines;
    for (const PrintRow& row : rows_) {
      std::vector<std::unique_ptr<QTextLayout>> layouts;
      (void)layOut(row, layouts);
      std::vector<QStringList>& cells = lines.emplace_back();
      for (const std::unique_ptr<QTextLayout>& layout : layouts) {
        QStringList texts;
        for (int at = 0; at < layout->lineCount(); ++at) {
          const QTextLine line = layout->lineAt(at);
          texts << layout->text().mid(line.textStart(), line.textLength()).trimmed();
        }
        cells.push_back(texts);
      }
    }
    return lines;
  }

  void paint() {
    QPainter painter;
    if (!painter.begin(&device_)) throw Error("could not start the printed page");
    painter_ = &painter;
    const double titleHeight = QFontMetricsF(titleFont_, &device_).height();
    const double footerHeight = QFontMetricsF(footerFont_, &device_).height();
    bodyTop_ = titleHeight + pt(kTitleGap);
    footerTop_ = height_ - footerHeight;
    bodyBottom_ = footerTop_ - pt(kFooterGap);

    startPage();
    double y = bodyTop_;
    bool pageHasRows = false;
    for (const PrintRow& row : rows_) {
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

  // The table's type and column widths. Amounts never break across lines:
  // an amount column the plan leaves narrower than its widest cell gets
  // that width, and the text columns share what remains and wrap. Where the
  // amounts alone leave the text too little room, the table's type shrinks
  // until they fit.
  void fitTable() {
    for (int attempt = 0;; ++attempt) {
      const std::optional<double> needed = planWidths();
      if (!needed) return;
      if (attempt == kFitAttempts || regular_.pointSizeF() <= kSmallestBody) {
        // Past the smallest type the amounts wrap like the rest.
        amountsWhole_ = false;
        return;
      }
      const double size = std::max(kSmallestBody, std::floor(regular_.pointSizeF() * width_ / *needed * 10) / 10);
      regular_.setPointSizeF(size);
      bold_.setPointSizeF(size);
    }
  }

  // The widths that hold every amount whole, or the width the table would
  // need to (device units) when they do not fit on the line.
  std::optional<double> planWidths() {
    const int columns = static_cast<int>(grid_.headers.size());
    const std::vector<GridColumn> plan = gridColumnPlan(grid_, width_ / scale_);
    widths_.assign(static_cast<std::size_t>(columns), 0.0);
    const QFontMetricsF regular(regular_, &device_);
    const QFontMetricsF bold(bold_, &device_);
    // Each column's widest cell and insets; text columns the plan weighs
    // are measured only once an amount needs their room.
    const auto measured = [&](int c) {
      double widest = 0;
      for (const PrintRow& row : rows_) {
        const QFontMetricsF& metrics = row.bold ? bold : regular;
        for (const QString& line : gridCell(*row.cells, c).split(QLatin1Char('\n'))) {
          widest = std::max(widest, metrics.horizontalAdvance(line));
        }
      }
      return widest + pt(2 * kInset);
    };
    std::vector<double> natural(static_cast<std::size_t>(columns), 0.0);
    for (int c = 0; c < columns; ++c) {
      if (plan[static_cast<std::size_t>(c)].intrinsic || numericAt(grid_, c)) {
        natural[static_cast<std::size_t>(c)] = measured(c);
      }
    }

    double fixed = 0;
    double weights = 0;
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (plan[at].intrinsic) {
        widths_[at] = natural[at];
        fixed += widths_[at];
      } else {
        weights += plan[at].flex;
      }
    }
    if (weights == 0 && fixed > 0) {
      // Only intrinsic columns: they stretch so that the table still spans the line.
      for (double& width : widths_) width *= width_ / fixed;
    } else {
      const double left = std::max(0.0, width_ - fixed);
      for (int c = 0; c < columns; ++c) {
        const auto at = static_cast<std::size_t>(c);
        if (!plan[at].intrinsic && weights > 0) widths_[at] = left * plan[at].flex / weights;
      }
    }

    bool amountCut = false;
    double amounts = 0;
    double text = 0;
    double textWeights = 0;
    double amountWeights = 0;
    int textColumns = 0;
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (numericAt(grid_, c)) {
        amountCut = amountCut || widths_[at] < natural[at];
        amounts += natural[at];
        amountWeights += plan[at].flex;
      } else {
        text += widths_[at];
        textWeights += plan[at].flex;
        ++textColumns;
      }
    }
    if (!amountCut) return std::nullopt;
    double leastText = 0;
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (!numericAt(grid_, c)) {
        const double whole = plan[at].intrinsic ? natural[at] : measured(c);
        leastText += std::min(whole, regular.averageCharWidth() * kLeastTextChars + pt(2 * kInset));
      }
    }
    if (amounts + leastText > width_) return amounts + leastText;
    // The amounts at their own width; the text columns share the rest in
    // the proportions the plan gave them (or without text columns, the
    // amounts share it by weight).
    const double room = width_ - amounts;
    for (int c = 0; c < columns; ++c) {
      const auto at = static_cast<std::size_t>(c);
      if (numericAt(grid_, c)) {
        widths_[at] = natural[at] + (textColumns == 0 && amountWeights > 0 ? room * plan[at].flex / amountWeights : 0);
      } else if (text > 0) {
        widths_[at] = room * widths_[at] / text;
      } else {
        widths_[at] = textWeights > 0 ? room * plan[at].flex / textWeights : room / textColumns;
      }
    }
    return std::nullopt;
  }

  double layOut(const PrintRow& row, std::vector<std::unique_ptr<QTextLayout>>& layouts) {
    double tallest = 0;
    const int columns = static_cast<int>(widths_.size());
    layouts.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      auto layout = std::make_unique<QTextLayout>(printable(gridCell(*row.cells, c)), row.bold ? bold_ : regular_,
                                                  &device_);
      QTextOption option;
      const bool whole = amountsWhole_ && numericAt(grid_, c);
      option.setWrapMode(whole ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
      option.setAlignment((numericAt(grid_, c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
      layout->setTextOption(option);
      // The line keeps its width in 64ths of a unit, cutting off the rest:
      // half a step more keeps a text exactly as wide as its column whole.
      const double lineWidth = std::max(0.0, widths_[static_cast<std::size_t>(c)] - pt(2 * kInset)) + kHalfStep;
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
  std::vector<PrintRow> rows_;  // the header row, the body rows, the total row
  bool amountsWhole_ = true;
  std::vector<double> widths_;
  int page_ = 0;
};

// Portrait paper turns for a grid of seven columns or more; margins keep
// their sides.
void turnForGrid(QPagedPaintDevice& device, const ReportGrid& grid) {
  const QRectF full = device.pageLayout().fullRect(QPageLayout::Point);
  if (grid.landscape() && full.width() < full.height()) {
    device.setPageOrientation(device.pageLayout().orientation() == QPageLayout::Portrait ? QPageLayout::Landscape
                                                                                       : QPageLayout::Portrait);
  }
}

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
  turnForGrid(device, grid);
  GridPainter(device, grid, title, fonts, timestamp).paint();
}

std::vector<std::vector<QStringList>> printedCellLines(QPagedPaintDevice& device, const ReportGrid& grid,
                                                       const PrintFonts& fonts) {
  turnForGrid(device, grid);
  const QString none;
  return GridPainter(device, grid, none, fonts, none).cellLines();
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
