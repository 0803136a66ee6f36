#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QProcess>
#include <QBuffer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include "core/error.h"
#include "core/testing/fake_clock.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/print/grid_print.h"

namespace pv {
namespace {

// Whether the poppler tools the PDF tests read documents with are missing.
bool popplerMissing() {
  for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return true;
  }
  return false;
}

// Runs a poppler tool on the document; a tool that fails fails the test.
QString poppler(const QString& tool, const QByteArray& pdf, QStringList arguments = {}) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("grid.pdf"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
  file.close();
  QProcess process;
  // The document comes before pdftoppm's output name and pdftotext's "-".
  const QString output = tool == QLatin1String("pdftoppm") ? arguments.takeLast() : QStringLiteral("-");
  arguments << path;
  if (tool != QLatin1String("pdfinfo") && tool != QLatin1String("pdffonts")) arguments << output;
  process.start(tool, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " did not run (install poppler-utils): " << process.errorString().toStdString();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The first page as a PNG in $PV_SCREENSHOTS, when set, to check the look by eye.
void saveFirstPage(const QByteArray& pdf, const QString& name) {
  const QString folder = qEnvironmentVariable("PV_SCREENSHOTS");
  if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) return;
  QDir().mkpath(folder);
  (void)poppler("pdftoppm", pdf, {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QDir(folder).filePath(name)});
}

int pageCount(const QByteArray& pdf) {
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(poppler("pdfinfo", pdf));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString pageSize(const QByteArray& pdf) {
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+) pts")).match(poppler("pdfinfo", pdf));
  return match.captured(1);
}

QString pageText(const QByteArray& pdf, int page) {
  return poppler("pdftotext", pdf, {"-f", QString::number(page), "-l", QString::number(page), "-layout"});
}

ReportGrid columns(int count, int rows) {
  ReportGrid grid;
  for (int c = 0; c < count; ++c) {
    grid.headers << QStringLiteral("Heading%1").arg(c);
    grid.numeric.push_back(c == count - 1);
  }
  for (int r = 0; r < rows; ++r) {
    QStringList row;
    for (int c = 0; c < count; ++c) row << QStringLiteral("r%1c%2").arg(r).arg(c);
    grid.rows.push_back(row);
  }
  return grid;
}

TEST(GridColumnPlan, NarrowColumnsKeepTheirWidthUnlessTogetherTooWide) {
  const QString fourteen(14, QLatin1Char('x'));
  const QString fifteen(15, QLatin1Char('x'));
  const QString hundred(100, QLatin1Char('x'));
  struct Case {
    const char* name;
    ReportGrid grid;
    double width;
    std::vector<GridColumn> plan;
  } cases[] = {
      {"14 characters are narrow, 15 are not",
       {.headers = {fourteen, fifteen}, .numeric = {false, false}}, 500, {{true, 17}, {false, 18}}},
      {"the longest of header, body cells and totals counts; weights are capped at 33",
       {.headers = {"D", "Memo", "Sum"}, .numeric = {false, false, true},
        .rows = {{"2026-01-01", hundred, "1.00"}, {"2026-01-02"}}, .totals = QStringList{"Total", "", "1,234,567.00"}},
       500, {{true, 13}, {false, 33}, {true, 15}}},
      {"an estimate over 70% of the line makes every column weighted",
       {.headers = {fourteen, fourteen, fourteen, fourteen, fourteen}}, 5 * (14 * 5.6 + 10) / 0.7 - 1,
       {{false, 17}, {false, 17}, {false, 17}, {false, 17}, {false, 17}}},
      {"an estimate just within 70% keeps them intrinsic",
       {.headers = {fourteen, fourteen}}, 2 * (14 * 5.6 + 10) / 0.7 + 1, {{true, 17}, {true, 17}}},
      {"an empty column weighs 3", {.headers = {"", "x"}}, 500, {{true, 3}, {true, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(gridColumnPlan(c.grid, c.width), c.plan) << c.name;
}

class GridLayout : public ::testing::Test {
 protected:
  PrintFonts fonts_ = loadPrintFonts();
  const QString stamp_ = QStringLiteral("2026-03-04 09:05");
};

// Grids whose amounts must each print on one line, whatever the plan makes
// of their columns: as wide as their widest text, squeezed by a long text,
// or fourteen amounts sharing the line by weight.
struct AmountGrid {
  const char* name;
  ReportGrid grid;
  int wrappedColumn;  // a text column that must take several lines, or -1
};

std::vector<AmountGrid> amountGrids() {
  ReportGrid months{.headers = {"Category"}, .numeric = {false}};
  QStringList monthRow{QStringLiteral("Groceries and household supplies")};
  for (int m = 1; m <= 12; ++m) {
    months.headers << QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0'));
    months.numeric.push_back(true);
    monthRow << QStringLiteral("-$12,500.00");
  }
  months.headers << "Average" << "Total";
  months.numeric.insert(months.numeric.end(), {true, true});
  monthRow << "-$12,500.00" << "-$150,000.00";
  months.rows = {monthRow};
  months.totals = monthRow;
  months.totals->front() = QStringLiteral("Total");
  return {
      {"columns as wide as their widest text",
       {.headers = {"Date", "Payee", "Amount"}, .numeric = {false, false, true},
        .rows = {{"2026-01-01", "Baker", "$2,500.00"}, {"2026-01-02", "Grocer", "-$12.50"}},
        .totals = QStringList{"Total", "", "$2,487.50"}},
       -1},
      {"a long amount beside a long memo",
       {.headers = {"Memo", "Balance"}, .numeric = {false, true},
        .rows = {{QStringLiteral("word ").repeated(60), "-$68,876,328.75"}},
        .totals = QStringList{"Total", "-$168,876,328.75"}},
       0},
      {"fourteen amounts sharing the line by weight", months, 0},
  };
}

QString cellOf(const QStringList& row, std::size_t column) {
  return column < static_cast<std::size_t>(row.size()) ? row.at(static_cast<qsizetype>(column)) : QString();
}

TEST_F(GridLayout, AmountsKeepToOneLineAndTextColumnsWrapInstead) {
  for (const AmountGrid& c : amountGrids()) {
    SCOPED_TRACE(c.name);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, a4Portrait().margins,
                                     QPageLayout::Point));
    const std::vector<std::vector<QStringList>> rows = printedCellLines(writer, c.grid, fonts_);
    std::vector<const QStringList*> given{&c.grid.headers};
    for (const QStringList& row : c.grid.rows) given.push_back(&row);
    if (c.grid.totals) given.push_back(&*c.grid.totals);
    ASSERT_EQ(rows.size(), given.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), static_cast<std::size_t>(c.grid.headers.size()));
      for (std::size_t column = 0; column < rows[r].size(); ++column) {
        if (static_cast<int>(column) == c.wrappedColumn) continue;
        EXPECT_EQ(rows[r][column], QStringList{cellOf(*given[r], column)}) << "row " << r << ", column " << column;
      }
    }
    if (c.wrappedColumn >= 0) {
      EXPECT_GT(rows[1][static_cast<std::size_t>(c.wrappedColumn)].size(), 1);
    }
  }
}

// Reads the documents back with poppler's tools, where they are installed.
class GridPdf : public GridLayout {
 protected:
  void SetUp() override {
    if (popplerMissing()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdffonts) is not installed";
  }
};

TEST_F(GridPdf, TheTableFlowsOverPagesEachWithTitleTimestampAndNumber) {
  const QByteArray pdf = buildGridPdf(columns(3, 150), QStringLiteral("Register - Cash & Co"), fonts_, a4Portrait(), stamp_);
  saveFirstPage(pdf, QStringLiteral("grid_print_pages"));
  const int pages = pageCount(pdf);
  ASSERT_GT(pages, 2);
  for (int page = 1; page <= pages; ++page) {
    const QString text = pageText(pdf, page);
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("Register - Cash & Co"))) << page;
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2026-03-04 09:05\\s+%1$").arg(page)).match(lines.last().trimmed()).hasMatch())
        << page << ": " << lines.last().toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("Heading0")), page == 1) << "the header row is drawn once";
  }
  EXPECT_TRUE(pageText(pdf, 1).contains(QStringLiteral("r0c0")));
  EXPECT_TRUE(pageText(pdf, pages).contains(QStringLiteral("r149c2")));
  const QString fontsUsed = poppler("pdffonts", pdf);
  EXPECT_TRUE(fontsUsed.contains(QStringLiteral("Roboto-Bold"))) << fontsUsed.toStdString();
  EXPECT_TRUE(fontsUsed.contains(QStringLiteral("Roboto-Regular"))) << fontsUsed.toStdString();
}

TEST_F(GridPdf, AnEmptyGridPrintsItsHeaderAndTotalOnOnePage) {
  ReportGrid grid = columns(2, 0);
  grid.totals = QStringList{"Total", "0.00"};
  const QByteArray pdf = buildGridPdf(grid, QStringLiteral("Schedule"), fonts_, a4Portrait(), stamp_);
  saveFirstPage(pdf, QStringLiteral("grid_print_empty"));
  ASSERT_EQ(pageCount(pdf), 1);
  const QString text = pageText(pdf, 1);
  for (const char* expected : {"Schedule", "Heading0", "Heading1", "Total", "0.00", "2026-03-04 09:05"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
  }
}

TEST_F(GridPdf, LongCellsWrapWithinTheirColumn) {
  ReportGrid grid{.headers = {"Date", "Memo"}, .numeric = {false, false},
                  .rows = {{"2026-01-01", QStringLiteral("word ").repeated(80) + QStringLiteral("tail")}}};
  const QString text = pageText(buildGridPdf(grid, QStringLiteral("T"), fonts_, a4Portrait(), stamp_), 1);
  EXPECT_GT(text.count(QStringLiteral("word")), 70);
  EXPECT_GT(text.split(QLatin1Char('\n')).filter(QStringLiteral("word")).size(), 3) << "the memo takes several lines";
  EXPECT_TRUE(text.contains(QStringLiteral("tail")));
}

TEST_F(GridPdf, AmountsReadBackWhole) {
  for (const AmountGrid& c : amountGrids()) {
    const QString text = pageText(buildGridPdf(c.grid, QStringLiteral("T"), fonts_, a4Portrait(), stamp_), 1);
    std::vector<QStringList> rows = c.grid.rows;
    if (c.grid.totals) rows.push_back(*c.grid.totals);
    for (const QStringList& row : rows) {
      for (std::size_t column = 0; column < c.grid.numeric.size(); ++column) {
        if (c.grid.numeric[column]) {
          EXPECT_TRUE(text.contains(cellOf(row, column))) << c.name << ": " << text.toStdString();
        }
      }
    }
  }
}

// The right edge of each word's box on page 1, in points.
std::vector<double> rightEdges(const QByteArray& pdf, const QString& word) {
  const QString boxes = poppler("pdftotext", pdf, {"-bbox", "-f", "1", "-l", "1"});
  std::vector<double> edges;
  const QRegularExpression box(QStringLiteral("xMax=\"([\\d.]+)\"[^>]*>%1</word>").arg(QRegularExpression::escape(word)));
  for (auto it = box.globalMatch(boxes); it.hasNext();) edges.push_back(it.next().captured(1).toDouble());
  return edges;
}

TEST_F(GridPdf, TheTableSpansTheLineWithNumbersAgainstTheRightInset) {
  // Narrow columns only, or a long text column beside them: either way the
  // last, numeric column ends at the right margin less the cell inset.
  const double lineEnd = 595.28 - 56.69 - 4;
  ReportGrid narrow{.headers = {"Date", "Amount"}, .numeric = {false, true}, .rows = {{"2026-01-01", "12.50"}}};
  ReportGrid wide{.headers = {"Memo", "Amount"}, .numeric = {false, true},
                  .rows = {{QStringLiteral("a rather long memo text"), "12.50"}}};
  for (const ReportGrid& grid : {narrow, wide}) {
    const std::vector<double> edges = rightEdges(buildGridPdf(grid, QStringLiteral("T"), fonts_, a4Portrait(), stamp_),
                                                 QStringLiteral("12.50"));
    ASSERT_EQ(edges.size(), 1U) << grid.headers.first().toStdString();
    EXPECT_NEAR(edges.front(), lineEnd, 1.5) << grid.headers.first().toStdString();
  }
}

// Lays the document out for A4 and Letter in both orientations, as a user
// switching paper in the dialog would.
class PaperSwitchingDialog final : public GridPrintDialog {
 public:
  struct Document {
    QString paper;
    QByteArray pdf;
  };
  void exec(const QString& documentName, const PageFormat& initial, const Layout& layout) override {
    name = documentName;
    first = initial;
    const QMarginsF margins = initial.margins;
    const std::pair<const char*, QSizeF> papers[] = {{"A4", {595.28, 841.89}}, {"A4 landscape", {841.89, 595.28}},
                                                    {"Letter", {612, 792}}, {"Letter landscape", {792, 612}}};
    for (const auto& [paper, size] : papers) {
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      {
        QPdfWriter writer(&buffer);
        const bool wide = size.width() > size.height();
        writer.setPageLayout(QPageLayout(QPageSize(wide ? size.transposed() : size, QPageSize::Point),
                                         wide ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Point));
        layout(writer);
      }
      documents.push_back({QString::fromLatin1(paper), buffer.data()});
    }
  }
  QString name;
  PageFormat first;
  std::vector<Document> documents;
};

TEST(PrintGrid, SevenColumnsTurnPortraitPaperAndSixKeepTheDialogsChoice) {
  if (popplerMissing()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdffonts) is not installed";
  const QDateTime moment(QDate(2026, 3, 4), QTime(23, 5), Qt::UTC);
  FakeClock clock(moment);
  const QString stamp = moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  struct Case {
    int columns;
    std::vector<QString> sizes;  // A4, A4 landscape, Letter, Letter landscape, as pdfinfo rounds them
  } cases[] = {
      {7, {"842 x 595", "842 x 595", "792 x 612", "792 x 612"}},
      {6, {"595 x 842", "842 x 595", "612 x 792", "792 x 612"}},
  };
  for (const Case& c : cases) {
    PaperSwitchingDialog dialog;
    printGrid(columns(c.columns, 3), QStringLiteral("Portfolio"), dialog, clock);
    EXPECT_EQ(dialog.name, QStringLiteral("Portfolio"));
    EXPECT_EQ(dialog.first.size, QSizeF(595.28, 841.89));
    EXPECT_EQ(dialog.first.margins, QMarginsF(56.69, 56.69, 56.69, 56.69));
    ASSERT_EQ(dialog.documents.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
      const QByteArray& pdf = dialog.documents[i].pdf;
      EXPECT_EQ(pageSize(pdf).toStdString(), c.sizes[i].toStdString()) << c.columns << " columns on " << dialog.documents[i].paper.toStdString();
      EXPECT_TRUE(pageText(pdf, 1).contains(stamp)) << "one timestamp, from the clock, for every layout";
    }
  }
}

TEST(PrintGrid, AMissingFontFailsBeforeTheDialogOpens) {
  FakeClock clock;
  PaperSwitchingDialog dialog;
  QTemporaryDir empty;
  EXPECT_THROW(printGrid(columns(2, 1), QStringLiteral("Accounts"), dialog, clock, empty.path() + QLatin1Char('/')), Error);
  EXPECT_TRUE(dialog.name.isEmpty()) << "the dialog never opened";
  EXPECT_TRUE(dialog.documents.empty());
}

}  // namespace
}  // namespace pv
