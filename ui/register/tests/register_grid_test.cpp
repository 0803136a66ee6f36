#include "ui/register/grid/register_grid.h"

#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "core/tests/test_application.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_cell_delegate.h"
#include "ui/register/tests/register_rows_fixture.h"
#include "ui/register/tests/grid_identity.h"

namespace pv {
namespace {

using testsupport::gridIdentity;
using testsupport::idRange;
using testsupport::linesOf;
using testsupport::listOf;
using testsupport::without;

struct Grid {
  Grid() {
    table = grid.findChild<QTableView*>(QStringLiteral("registerGridTable"));
    tester = std::make_unique<QAbstractItemModelTester>(table->model(),
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
    grid.setPalette(theme.palette());
    grid.setTheme(theme);
    grid.resize(1100, 500);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  void show(std::vector<qint64> ids, const RegisterGridIdentity& id = gridIdentity()) {
    rows = listOf(linesOf(ids));
    grid.showRows(rows, id);
  }
  void current(qint64 id) { ASSERT_TRUE(grid.restoreSelection(id)); }
  // Turns the event loop until the queued after-frame work has run.
  void afterFrame() {
    bool ran = false;
    grid.afterFrame([&ran] { ran = true; });
    ASSERT_TRUE(testsupport::spinUntil([&ran] { return ran; }));
  }
  RegisterGrid grid;
  QTableView* table = nullptr;  // reached by its object name, as a person's tools would
  std::unique_ptr<QAbstractItemModelTester> tester;
  RegisterRowList rows;
};

TEST(RegisterGrid, AKeptGridSyncsInPlaceAndANewIdentityBuildsAFreshOne) {
  Grid g;
  g.show(idRange(1, 50));
  g.current(20);
  QSignalSpy resets(&g.grid.model(), &QAbstractItemModel::modelReset);
  int changes = 0;
  g.grid.setEvents({.gridChanged = [&changes] { ++changes; }});
  const QString key = g.grid.gridKey();

  g.grid.showRows(g.rows, gridIdentity());  // the very same list: nothing to do
  std::vector<qint64> fewer = idRange(1, 50);
  std::erase(fewer, 3);
  g.show(fewer);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(g.grid.currentRowId(), 20);
  EXPECT_EQ(g.grid.gridKey(), key);

  RegisterGridIdentity dayFirst = gridIdentity();
  dayFirst.dateFormat = LoftdeskDateFormat(DateOrder::dayFirst);
  g.show(fewer, dayFirst);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(g.grid.currentRowId(), 20);
  EXPECT_EQ(g.table->currentIndex().column(), columnIndex(RegisterField::payee));
  EXPECT_NE(g.grid.gridKey(), key);
  EXPECT_TRUE(g.grid.gridKey().startsWith(QStringLiteral("register-1-MoneyStyle($, 2, 1,234.5)-DateOrder.dayFirst-0-fixed-0-en")))
      << g.grid.gridKey().toStdString();
}

TEST(RegisterGrid, ARefusedSyncRaisesTheGenerationAndKeepsTheCurrentLine) {
  Grid g;
  g.show(idRange(1, 100));
  g.current(10);
  QSignalSpy resets(&g.grid.model(), &QAbstractItemModel::modelReset);
  g.show(idRange(1, 76));
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(g.grid.gridGeneration(), 1);
  EXPECT_EQ(g.grid.currentRowId(), 10);
  EXPECT_EQ(g.grid.model().rowCount(), 76);
}

TEST(RegisterGrid, AVanishedCurrentLineHandsOnItsPlaceOnlyWhenReconciledLinesAreHidden) {
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    Grid g;
    g.grid.setHideReconciled(hide);
    g.show(idRange(1, 10));
    g.current(5);
    g.show(without(idRange(1, 10), {5}));
    if (hide) {
      EXPECT_EQ(g.grid.currentRowId(), 6);
    } else {
      EXPECT_EQ(g.grid.currentRowId(), std::nullopt);
    }
  }
  // The last line vanishing hands its place to the new last line.
  Grid g;
  g.grid.setHideReconciled(true);
  g.show(idRange(1, 10));
  g.current(10);
  g.show(idRange(1, 9));
  EXPECT_EQ(g.grid.currentRowId(), 9);
}

TEST(RegisterGrid, ASingleNewLineIsScrolledIntoViewButASingleNewBillIsNot) {
  Grid g;
  g.show(idRange(1, 200));
  g.afterFrame();
  // The first load opened at the end; the user scrolls to the top.
  QScrollBar& bar = *g.table->verticalScrollBar();
  bar.setValue(0);
  std::vector<qint64> withBill = idRange(1, 200);
  withBill.push_back(billRowId(1, QDate(2030, 1, 1), 0));
  g.show(withBill);
  g.afterFrame();
  EXPECT_EQ(bar.value(), 0);

  withBill.insert(withBill.end() - 1, 500);
  g.show(withBill);
  g.afterFrame();
  const int row = *g.grid.model().rowOfId(500);
  const int viewport = g.table->viewport()->height();
  EXPECT_EQ(bar.value(), (row + 1) * 46 - viewport);
}

TEST(RegisterGrid, RowsAreFixedAndTheTechnicalColumnsHidden) {
  Grid g;
  std::vector<RegisterRow> rows = linesOf(idRange(1, 30));
  rows[1].splitTooltip = QStringLiteral("Groceries 40.00\nHousehold 12.00");
  rows[1].category = QStringLiteral("Split");
  rows[2].balance = Decimal(-12);
  rows[2].hasAttachment = true;
  rows[2].tags = {{1, QStringLiteral("travel"), 0xFF1565C0u}, {2, QStringLiteral("plain"), kDefaultTagColor}};
  rows[2].tagsText = QStringLiteral("travel, plain");
  rows[3].state = TransactionState::cleared;
  RegisterRow bill = testsupport::lineOf(billRowId(4, QDate(2030, 2, 1), 0));
  bill.isBill = true;
  rows.push_back(bill);
  g.grid.showRows(listOf(rows), gridIdentity());
  g.current(3);
  QTableView& view = *g.table;
  EXPECT_EQ(view.rowHeight(0), 46);
  EXPECT_EQ(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(view.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
  EXPECT_FALSE(view.isSortingEnabled());
  for (const RegisterColumn& column : registerColumns()) {
    SCOPED_TRACE(column.name);
    EXPECT_EQ(view.isColumnHidden(columnIndex(column.field)), column.hiddenByDefault);
  }
  EXPECT_EQ(view.columnWidth(columnIndex(RegisterField::payee)), 220);
  ASSERT_TRUE(testsupport::spinUntil([&view] { return view.viewport()->isVisible(); }));
  testsupport::saveScreenshot(g.grid, QStringLiteral("register_grid"));
}

TEST(RegisterGrid, TapsAndHeaderClicksReachTheRegister) {
  Grid g;
  g.show(idRange(1, 10));
  std::vector<qint64> doubles;
  std::vector<RegisterField> sorts;
  g.grid.setEvents({.rowDoubleTapped = [&doubles](qint64 id) { doubles.push_back(id); },
                    .headerSortRequested = [&sorts](RegisterField field) { sorts.push_back(field); }});
  QTableView& view = *g.table;
  emit view.doubleClicked(g.grid.model().index(4, columnIndex(RegisterField::payee)));
  EXPECT_EQ(doubles, std::vector<qint64>{5});
  for (const RegisterField field : {RegisterField::clip, RegisterField::balance}) {
    const int column = columnIndex(field);
    const QPoint centre(view.horizontalHeader()->sectionViewportPosition(column) + 10, 10);
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, centre);
  }
  EXPECT_EQ(sorts, std::vector<RegisterField>{RegisterField::balance});
}

}  // namespace
}  // namespace pv
