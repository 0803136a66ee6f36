// The report view and its grid table driven through their object names:
// the table model, the empty text, taps, the exports and print, the
// fallback mark, the header's two layouts and the chart block's colours.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/reports/view/report_chart_block.h"
#include "ui/reports/view/report_grid_table.h"
#include "ui/reports/view/report_view.h"

namespace pv {
namespace {

using testsupport::ensureApplication;
using testsupport::saveScreenshot;

ReportGrid sampleGrid() {
  ReportGrid grid;
  grid.headers = {QStringLiteral("Category"), QStringLiteral("Amount"), QStringLiteral("Share")};
  grid.numeric = {false, true, true};
  grid.rows = {{QStringLiteral("Home:Rent"), QStringLiteral("-1,200.00"), QStringLiteral("80.0%")},
               {QStringLiteral("Home:Water"), QStringLiteral("-300.00"), QStringLiteral("20.0%")},
               {QStringLiteral("Home"), QStringLiteral("-1,500.00"), QStringLiteral("100.0%")},
               {QStringLiteral("Car:Fuel"), QStringLiteral("-90.00")}};
  grid.subtotalRows = {2};
  grid.totals = QStringList{QStringLiteral("Total"), QStringLiteral("-1,590.00"), QString()};
  return grid;
}

AppTheme lightTheme() { return AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false); }

TEST(ReportGridModel, ShowsTheGridsTextsWithTotalsLastAndSetsApartSubtotals) {
  ensureApplication();
  const QColor background(10, 20, 30, 128);
  ReportGridModel model(sampleGrid(), background);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model.rowCount(), 5);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Amount"));
  EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("-1,200.00"));
  EXPECT_EQ(model.index(3, 2).data().toString(), QString()) << "a short row leaves its last cells empty";
  EXPECT_EQ(model.index(4, 0).data().toString(), QStringLiteral("Total"));

  const auto alignment = [&](const QVariant& value) { return value.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask; };
  EXPECT_EQ(alignment(model.index(0, 0).data(Qt::TextAlignmentRole)), Qt::AlignLeft);
  EXPECT_EQ(alignment(model.index(0, 1).data(Qt::TextAlignmentRole)), Qt::AlignRight);
  EXPECT_EQ(alignment(model.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::AlignRight);

  const struct {
    int row;
    bool bold;
    bool shaded;
    bool tappable;
  } rows[] = {{0, false, false, true}, {2, true, true, false}, {3, false, false, true}, {4, true, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(model.index(r.row, 0).data(Qt::FontRole).value<QFont>().bold(), r.bold);
    EXPECT_EQ(model.index(r.row, 0).data(Qt::BackgroundRole).isValid(), r.shaded);
    EXPECT_EQ(model.tappable(r.row), r.tappable);
    EXPECT_FALSE(model.flags(model.index(r.row, 0)) & (Qt::ItemIsSelectable | Qt::ItemIsEditable));
  }
  EXPECT_EQ(model.index(2, 1).data(Qt::BackgroundRole).value<QColor>(), background);
}

TEST(ReportGridModel, SubtotalBackgroundIsTheContainerAtHalfOpacity) {
  ColorScheme scheme = lightTheme().scheme;
  EXPECT_EQ(subtotalRowBackground(scheme).rgb(), scheme.surfaceContainer.rgb());
  EXPECT_NEAR(subtotalRowBackground(scheme).alphaF(), 0.5, 0.01);
  scheme.surfaceContainer = QColor();
  EXPECT_EQ(subtotalRowBackground(scheme).rgb(), scheme.surface.rgb());
}

class ReportViewTest : public ::testing::Test {
 protected:
  ReportViewTest() {
    ensureApplication();
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(720, 600);
  }

  ReportData sampleData() {
    ReportData data;
    data.title = QStringLiteral("Spending by category");
    data.grid = sampleGrid();
    data.drillDown = true;
    return data;
  }

  ReportView& show(ReportData data, bool showEmpty = false, int width = 720) {
    delete view;
    ReportViewInputs inputs{.data = std::make_shared<const ReportData>(std::move(data)),
                            .drillDown = [this](const QString& cell) { drilled.push_back(cell); },
                            .print = [this](const ReportGrid& grid, const QString& title) {
                              printed.emplace_back(grid.rows.size(), title);
                            },
                            .addFavorite = [this] { ++favorites; },
                            .showEmpty = showEmpty,
                            .savePanel = [this](const QString& name, const QString& filter) {
                              asked.emplace_back(name, filter);
                              return answer;
                            }};
    view = new ReportView(std::move(inputs), lightTheme(), &window);
    window.layout()->addWidget(view);
    window.resize(width, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    return *view;
  }

  template <class W>
  W* part(const char* name) const {
    return view->findChild<W*>(QString::fromLatin1(name));
  }
  void click(const char* name) {
    auto* button = part<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  void tapRow(int row) {
    QTableView* table = part<QTableView>("report-table");
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  }
  QString shown() const {
    const SnackBar* bar = host->current();
    return bar == nullptr ? QString() : bar->findChild<QLabel*>(QStringLiteral("snackBarMessage"))->text();
  }
  QString written(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  testsupport::ScopedAppTheme themed{lightTheme()};
  QWidget window;
  SnackBarHost* host = new SnackBarHost(&window, clock);
  ReportView* view = nullptr;
  std::optional<QString> answer;
  std::vector<std::pair<QString, QString>> asked;
  std::vector<QString> drilled;
  std::vector<std::pair<std::size_t, QString>> printed;
  int favorites = 0;
};

TEST_F(ReportViewTest, ShowsTheTitleTheButtonsAndTheTableUnderAnAlwaysVisibleScrollBar) {
  show(sampleData());
  EXPECT_EQ(part<QLabel>("report-view-title")->text(), QStringLiteral("Spending by category"));
  EXPECT_EQ(part<QLabel>("report-view-fallback"), nullptr) << "nothing converted one to one";
  EXPECT_EQ(part<QWidget>("report-chart"), nullptr);
  for (const auto& [name, label] : {std::pair{"report-export-csv", "CSV"}, std::pair{"report-export-html", "HTML"},
                                    std::pair{"report-export-txt", "TXT"}, std::pair{"report-print", "Print"}}) {
    auto* button = part<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text(), QString::fromLatin1(label));
    EXPECT_TRUE(button->isEnabled());
  }
  EXPECT_EQ(part<QToolButton>("report-add-favorite")->toolTip(), QStringLiteral("Add to favorites..."));
  click("report-add-favorite");
  EXPECT_EQ(favorites, 1);

  QTableView* table = part<QTableView>("report-table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->rowCount(), 5);
  EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_FALSE(table->isSortingEnabled());
  auto* bar = part<QScrollBar>("report-table-horizontal-scrollbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, table->horizontalScrollBar()) << "the table's own scroll bar";
  EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(bar->isVisible());
  saveScreenshot(window, QStringLiteral("report_view_wide"));
}

TEST_F(ReportViewTest, OnlyPlainBodyRowsOfADrillDownReportOpenTheirTransactions) {
  show(sampleData());
  tapRow(0);
  tapRow(3);
  tapRow(2);  // subtotal
  tapRow(4);  // total
  EXPECT_EQ(drilled, (std::vector<QString>{QStringLiteral("Home:Rent"), QStringLiteral("Car:Fuel")}));
  QTableView* table = part<QTableView>("report-table");
  EXPECT_FALSE(table->selectionModel() != nullptr && table->selectionModel()->hasSelection());

  ReportData fixed = sampleData();
  fixed.drillDown = false;
  drilled.clear();
  show(fixed);
  tapRow(0);
  EXPECT_TRUE(drilled.empty());
}

TEST_F(ReportViewTest, AnEmptyReportSaysSoYetExportsAndPrintsItsHeaders) {
  ReportData empty = sampleData();
  empty.grid.rows.clear();
  empty.grid.subtotalRows.clear();
  show(empty);
  ASSERT_NE(part<QLabel>("report-table-empty"), nullptr);
  EXPECT_EQ(part<QLabel>("report-table-empty")->text(), QStringLiteral("No data for this period."));
  EXPECT_EQ(part<QTableView>("report-table"), nullptr);

  answer = folder.filePath(QStringLiteral("empty.csv"));
  click("report-export-csv");
  EXPECT_EQ(written(*answer), gridToCsv(empty.grid));
  EXPECT_TRUE(written(*answer).contains(QStringLiteral("\"Total\"")));
  click("report-print");
  ASSERT_EQ(printed.size(), 1U);
  EXPECT_EQ(printed[0], (std::pair<std::size_t, QString>{0, QStringLiteral("Spending by category")}));
  saveScreenshot(window, QStringLiteral("report_view_empty"));

  // The page asks for the table even without rows: headers and the total.
  show(empty, /*showEmpty=*/true);
  ASSERT_NE(part<QTableView>("report-table"), nullptr);
  EXPECT_EQ(part<QTableView>("report-table")->model()->rowCount(), 1);
}

TEST_F(ReportViewTest, ExportsTakeTheCsvGridForCsvOnlyAndSayWhereTheyWent) {
  ReportData data = sampleData();
  data.title = QStringLiteral("Spending: 2025/03 *");  // goes into the name unchanged
  ReportGrid plain = data.grid;
  QStringList firstCells;
  for (const QStringList& row : data.grid.rows) firstCells.push_back(row.value(0) + QStringLiteral(" (plain)"));
  for (std::size_t at = 0; at < plain.rows.size(); ++at) plain.rows[at][0] = firstCells.at(static_cast<qsizetype>(at));
  data.csvFirstCells = firstCells;
  show(data);

  const struct {
    const char* button;
    const char* extension;
    QString expected;
  } cases[] = {{"report-export-csv", "csv", gridToCsv(plain)},
               {"report-export-html", "html", gridToHtml(data.grid, data.title)},
               {"report-export-txt", "txt", gridToTxt(data.grid)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    const QString extension = QString::fromLatin1(c.extension);
    answer = folder.filePath(QStringLiteral("out.") + extension);
    click(c.button);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().first, data.title + QLatin1Char('.') + extension);
    EXPECT_EQ(asked.back().second, extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
    EXPECT_EQ(written(*answer), c.expected);
    EXPECT_EQ(shown(), QStringLiteral("Saved to ") + *answer);
    host->hideCurrent();
  }
  click("report-print");
  ASSERT_EQ(printed.size(), 1U);
  EXPECT_EQ(printed[0].first, data.grid.rows.size()) << "print takes the displayed grid";
}

TEST_F(ReportViewTest, ACancelledSaveShowsNothingAndAFailedOneShowsTheFailureBar) {
  show(sampleData());
  answer = std::nullopt;
  click("report-export-txt");
  EXPECT_EQ(asked.size(), 1U);
  EXPECT_EQ(host->current(), nullptr);

  const QString taken = folder.filePath(QStringLiteral("taken"));
  ASSERT_TRUE(QDir().mkpath(taken));
  answer = taken;
  click("report-export-csv");
  EXPECT_TRUE(shown().startsWith(QStringLiteral("Export failed: could not write ") + taken)) << shown().toStdString();
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  EXPECT_TRUE(QFileInfo(taken).isDir());
  click("report-export-csv");
  EXPECT_EQ(host->pendingFailureMessages().size(), 1U) << "one bar per text";
  EXPECT_EQ(part<QTableView>("report-table")->model()->rowCount(), 5) << "the report stays as it was";
  saveScreenshot(window, QStringLiteral("report_view_export_failed"));
}

TEST_F(ReportViewTest, TheFallbackMarkNamesTheCurrenciesConvertedOneToOne) {
  ReportData data = sampleData();
  data.fallbackCodes = {QStringLiteral("CHF"), QStringLiteral("JPY")};
  show(data);
  auto* mark = part<QLabel>("report-view-fallback");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->text(), QStringLiteral("≈"));
  EXPECT_EQ(mark->toolTip(), fxFallbackText(data.fallbackCodes, {}));
  EXPECT_TRUE(mark->toolTip().contains(QStringLiteral("CHF, JPY")));
}

TEST_F(ReportViewTest, TheHeaderPutsTheButtonsUnderTheTitleBelow560) {
  ReportView& wide = show(sampleData(), false, 720);
  EXPECT_TRUE(wide.headerInOneRow());
  auto* title = part<QWidget>("report-view-title");
  auto* csv = part<QWidget>("report-export-csv");
  EXPECT_EQ(csv->mapTo(&window, QPoint()).y() < title->mapTo(&window, QPoint(0, title->height())).y(), true);

  window.resize(420, 600);
  QApplication::processEvents();
  EXPECT_FALSE(view->headerInOneRow());
  EXPECT_GE(csv->mapTo(&window, QPoint()).y(), title->mapTo(&window, QPoint(0, title->height())).y());
  saveScreenshot(window, QStringLiteral("report_view_narrow"));

  window.resize(720, 600);
  QApplication::processEvents();
  EXPECT_TRUE(view->headerInOneRow());

  // A long title is cut on its one line and keeps its whole text.
  ReportData long_ = sampleData();
  long_.title = QStringLiteral("Spending by category ").repeated(12);
  show(long_, false, 420);
  EXPECT_EQ(part<QLabel>("report-view-title")->text(), long_.title);
  EXPECT_LE(part<QLabel>("report-view-title")->width(), view->viewport()->width());
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(testsupport::spinUntil([&] { return view->widget()->width() <= view->viewport()->width(); }))
      << "the page keeps to the view's width once laid out";
  saveScreenshot(window, QStringLiteral("report_view_long_title"));
}

TEST_F(ReportViewTest, AWideGridScrollsSidewaysInsideTheTableWhileThePageDoesNot) {
  ReportData data = sampleData();
  for (int column = 0; column < 12; ++column) {
    data.grid.headers << QStringLiteral("A rather long column heading %1").arg(column);
    data.grid.numeric.push_back(true);
  }
  show(data, false, 420);
  auto* bar = part<QScrollBar>("report-table-horizontal-scrollbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "only the table scrolls sideways";
  const int middle = bar->maximum() / 2;
  bar->setValue(middle);
  window.resize(440, 600);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), middle) << "the position holds while the table stays";
  QTableView* table = part<QTableView>("report-table");
  EXPECT_GE(table->height(), table->rowViewportPosition(4) + table->rowHeight(4)) << "every row shown";
}

TEST_F(ReportViewTest, EachColumnIsAsWideAsResizingToItsContentsMakesIt) {
  // The widest cells sit in a middle row, a bold subtotal and the total, and
  // one header is wider than its cells.
  ReportData data = sampleData();
  data.grid.headers[2] = QStringLiteral("Share of the whole spending");
  data.grid.rows.insert(data.grid.rows.begin() + 1,
                        {QStringLiteral("Home:Insurance and the long name"), QStringLiteral("-11.00"), QString()});
  data.grid.subtotalRows = {3};
  data.grid.rows[3][1] = QStringLiteral("-1,511.00");
  data.grid.totals = QStringList{QStringLiteral("Total"), QStringLiteral("-1,601.00"), QStringLiteral("100.0%")};
  show(data);
  QTableView* table = part<QTableView>("report-table");
  ASSERT_NE(table, nullptr);
  std::vector<int> fitted;
  for (int column = 0; column < 3; ++column) fitted.push_back(table->columnWidth(column));
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  QApplication::processEvents();
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(fitted[static_cast<std::size_t>(column)], table->columnWidth(column)) << column;
  }

  // A style with a larger font widens them again.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setStyleSheet(QStringLiteral("QTableView { font-size: 40px; }"));
  QApplication::processEvents();
  EXPECT_GT(table->columnWidth(0), fitted[0]);
}

TEST_F(ReportViewTest, AmountColumnsAreAsWideAsResizingToContentsMakesThemInAnyFontTheyGet) {
  // Amounts, shares and dates in the forms the reports write them, whose
  // widest cell is seldom the longest: the widths worked out from the
  // characters must be those the delegate measures.
  const QStringList forms = {QStringLiteral("-%1,%2.%3"), QStringLiteral("%1 %2,%3\u00A0\u20AC"),
                             QStringLiteral("(%1,%2.%3)"), QStringLiteral("$%1%2.%3"),
                             QStringLiteral("%1.%2%3%"), QStringLiteral("%1/%2/20%3"),
                             QStringLiteral("\u2212%1'%2.%3"), QStringLiteral("CHF %1.%2%3")};
  ReportData data = sampleData();
  data.grid.headers = {QStringLiteral("Payee")};
  data.grid.numeric = {false};
  for (int column = 0; column < forms.size(); ++column) {
    data.grid.headers << QStringLiteral("M%1").arg(column);
    data.grid.numeric.push_back(true);
  }
  quint32 seed = 7;
  const auto next = [&seed](int below) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<int>((seed >> 8) % static_cast<quint32>(below));
  };
  data.grid.rows.clear();
  for (int row = 0; row < 300; ++row) {
    QStringList cells{QStringLiteral("Payee %1 AVAWAY fi").arg(next(1000))};
    for (const QString& form : forms) {
      cells << form.arg(next(1000)).arg(next(1000), 3, 10, QLatin1Char('0')).arg(next(100), 2, 10, QLatin1Char('0'));
    }
    data.grid.rows.push_back(cells);
  }
  data.grid.subtotalRows = {17, 151};
  data.grid.totals = data.grid.rows.back();
  show(data);
  QTableView* table = part<QTableView>("report-table");
  ASSERT_NE(table, nullptr);
  const auto widths = [&] {
    std::vector<int> out;
    for (int column = 0; column < table->model()->columnCount(); ++column) out.push_back(table->columnWidth(column));
    return out;
  };
  const auto resizedToContents = [&] {
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QApplication::processEvents();
    std::vector<int> out = widths();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return out;
  };
  const std::vector<int> fitted = widths();
  EXPECT_EQ(fitted, resizedToContents());

  // A font set while the table is hidden is fitted once it shows again.
  view->hide();
  view->setStyleSheet(QStringLiteral("QTableView { font-size: 23px; font-family: Roboto; }"));
  view->show();
  QApplication::processEvents();
  const std::vector<int> refitted = widths();
  EXPECT_NE(refitted, fitted);
  EXPECT_EQ(refitted, resizedToContents());
}

TEST(ReportChartBlock, ResolvesRolesAndPalettePositionsFromTheTheme) {
  const FinanceColors& colours = lightTheme().finance;
  ReportBarChart bars{.labels = {QStringLiteral("01"), QStringLiteral("01")}, .values = {5, -3}};
  bars.negativeColor = ChartColorRole::positive;
  const MoneyBarChart::Data data = barChartData(bars, colours);
  EXPECT_EQ(data.positiveColor, colours.positive);
  EXPECT_EQ(data.negativeColor, colours.positive);
  EXPECT_EQ(data.labels.size(), 2);

  const ReportPiePanel pie{.title = QStringLiteral("Expenses"),
                           .slices = {{QStringLiteral("Rent"), 80, 0}, {QStringLiteral("Other"), 20, 9}}};
  const MoneyPieChart::Data slices = pieChartData(pie, colours);
  ASSERT_EQ(slices.slices.size(), 2U);
  EXPECT_EQ(slices.slices[0].color, colours.chartSeries[0]);
  EXPECT_EQ(slices.slices[1].color, colours.chartSeries[9 % colours.chartSeries.size()]);
  EXPECT_EQ(slices.emptyText, QStringLiteral("No data"));
}

TEST_F(ReportViewTest, TheTwoPiesStandSideBySideOnlyWhenTheViewIsWideEnough) {
  ReportData data = sampleData();
  data.chart = ReportPiePair{
      .income = {.title = QStringLiteral("Income"), .slices = {{QStringLiteral("Salary"), 100, 0}}},
      .expense = {.title = QStringLiteral("Expenses"),
                  .slices = {{QStringLiteral("Rent"), 80, 1}, {QStringLiteral("Fuel"), 20, 2}}}};
  show(data, false, 900);
  auto* block = part<ReportChartBlock>("report-chart");
  ASSERT_NE(block, nullptr);
  auto* income = part<QWidget>("report-income-pie");
  auto* expense = part<QWidget>("report-expense-pie");
  EXPECT_TRUE(block->sideBySide());
  EXPECT_EQ(income->y(), expense->y());
  EXPECT_LT(income->x(), expense->x());
  EXPECT_LE(std::abs(income->width() - expense->width()), 1);
  saveScreenshot(window, QStringLiteral("report_view_pies_wide"));

  window.resize(500, 800);
  QApplication::processEvents();
  EXPECT_FALSE(block->sideBySide());
  // The content grows to the stacked height once the layouts have settled.
  EXPECT_TRUE(testsupport::spinUntil([&] { return income->height() >= income->minimumSizeHint().height(); }));
  EXPECT_LE(expense->mapTo(view->widget(), QPoint(0, expense->height())).y(),
            part<QWidget>("report-grid-table")->y());
  auto* buttons = part<QWidget>("report-view-buttons");
  EXPECT_LE(buttons->mapTo(view->widget(), QPoint(0, buttons->height())).y(), block->y()) << "nothing squeezed";
  EXPECT_LT(income->y(), expense->y());
  EXPECT_EQ(income->x(), expense->x());
  saveScreenshot(window, QStringLiteral("report_view_pies_stacked"));
}

TEST_F(ReportViewTest, ABarChartTakesItsHeightAndTheThemesColours) {
  ReportData data = sampleData();
  data.chart = ReportBarChart{.labels = {QStringLiteral("Jan"), QStringLiteral("Feb")}, .values = {120, -80},
                              .height = 180};
  show(data);
  auto* chart = part<MoneyBarChart>("report-bar-chart");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->height(), 180);
  EXPECT_EQ(chart->data().negativeColor, lightTheme().finance.negative);
  saveScreenshot(window, QStringLiteral("report_view_bars"));
}

}  // namespace
}  // namespace pv
