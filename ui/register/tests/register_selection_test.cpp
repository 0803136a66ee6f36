// The grid's selection figures and place keeping, the pending selections,
// the key map and the long press.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointingDevice>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "core/enums.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/grid/register_key_map.h"
#include "ui/register/page/register_pending_selection.h"
#include "ui/register/tests/register_rows_fixture.h"
#include "ui/register/tests/grid_identity.h"

namespace pv {
namespace {

using testsupport::gridIdentity;
using testsupport::idRange;
using testsupport::linesOf;
using testsupport::listOf;

// A grid inside a body, as the register page holds it.
struct Body {
  Body() {
    testsupport::ensureApplication();
    auto* column = new QVBoxLayout(&body);
    search = new QLineEdit(&body);
    search->setObjectName(QStringLiteral("search"));
    grid = new RegisterGrid(&body);
    column->addWidget(search);
    column->addWidget(grid);
    table = body.findChild<QTableView*>(QStringLiteral("registerGridTable"));
    const AppTheme theme = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
    grid->setTheme(theme);
    grid->setClock(clock);
    body.resize(900, 400);
    body.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&body));
  }
  void show(const std::vector<qint64>& ids, const RegisterGridIdentity& id = gridIdentity()) {
    grid->showRows(listOf(linesOf(ids)), id);
  }
  void afterFrame() {
    bool ran = false;
    grid->afterFrame([&ran] { ran = true; });
    ASSERT_TRUE(testsupport::spinUntil([&ran] { return ran; }));
  }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  QWidget body;
  QLineEdit* search = nullptr;
  RegisterGrid* grid = nullptr;
  QTableView* table = nullptr;
};

TEST(RegisterSelection, SelectAllOverAHundredThousandRowsIsCountedFromItsRanges) {
  Body b;
  b.show(idRange(1, 100000));
  b.table->selectAll();
  const RegisterSelectionFigures all = b.grid->selectionFigures();
  EXPECT_EQ(all.count, 100000);
  EXPECT_EQ(all.sum, Decimal::fromUnscaled(100000 * 100, 2));
}

TEST(RegisterSelection, TheCurrentRowJoinsASelectionItIsNotIn) {
  Body b;
  b.show(idRange(1, 20));
  struct Case {
    const char* what;
    std::vector<int> selected;
    int current;
    int count;
  };
  const Case cases[] = {
      {"nothing selected: the current row alone is no selection", {}, 4, 0},
      {"current among the selected", {2, 3, 4}, 3, 3},
      {"current outside", {2, 3}, 10, 3},
      {"two runs and the current between them", {0, 1, 5, 6}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.grid->selectAt(c.current);
    for (const int row : c.selected) {
      b.table->selectionModel()->select(b.grid->model().index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const RegisterSelectionFigures figures = b.grid->selectionFigures();
    EXPECT_EQ(figures.count, c.count);
    EXPECT_EQ(figures.sum, Decimal::fromUnscaled(c.count * 100, 2));
    EXPECT_EQ(figures.currentId, std::optional<qint64>(c.current + 1));
  }
}

TEST(RegisterSelection, RowsAloneSelectsAllOrNothing) {
  Body b;
  b.show(idRange(1, 60));
  EXPECT_FALSE(b.grid->selectRowsAlone({3, 999, 5}));
  EXPECT_EQ(b.grid->selectionFigures().count, 0);
  ASSERT_TRUE(b.grid->selectRowsAlone({50, 3, 5}));
  // The first is current, the others selected: three rows to act on.
  EXPECT_EQ(b.grid->selectedRowIds(), (std::vector<qint64>{3, 5}));
  EXPECT_EQ(b.grid->currentRowId(), std::optional<qint64>(50));
  EXPECT_EQ(b.grid->selectionFigures().count, 3);
  b.afterFrame();
  const int top = 49 * 46;
  const QScrollBar& bar = *b.table->verticalScrollBar();
  EXPECT_LE(bar.value(), top);
  EXPECT_GE(bar.value() + b.table->viewport()->height(), top + 46);
}

TEST(RegisterSelection, ANewGridKeepsTheCurrentRowOrElseTheOffset) {
  Body b;
  b.show(idRange(1, 200));
  b.afterFrame();
  QScrollBar& bar = *b.table->verticalScrollBar();
  // The first load opens at the sorted end: for now the list's end.
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_TRUE(b.grid->listUntouched());

  bar.setValue(1000);
  EXPECT_FALSE(b.grid->listUntouched());
  RegisterGridIdentity other = gridIdentity();
  other.localeName = QStringLiteral("fr");
  b.show(idRange(1, 200), other);
  b.afterFrame();
  EXPECT_EQ(bar.value(), 1000);

  b.grid->selectAt(20);
  other.localeName = QStringLiteral("de");
  b.show(idRange(1, 200), other);
  EXPECT_EQ(b.grid->currentRowId(), std::optional<qint64>(21));
  b.afterFrame();
  EXPECT_LE(bar.value(), 20 * 46);
}

TEST(RegisterPendingSelection, SelectsOnceTheRowsArriveAndLapsesAfterFiveSeconds) {
  Body b;
  b.show(idRange(1, 10));
  RegisterPendingSelection pending(b.clock);
  pending.selectAllWhenShown({11, 12, 13});
  pending.apply(*b.grid);
  EXPECT_TRUE(pending.waiting());
  EXPECT_TRUE(b.grid->selectedRowIds().empty());
  b.clock->advance(std::chrono::milliseconds(4999));
  b.show(idRange(1, 13));
  pending.apply(*b.grid);
  EXPECT_FALSE(pending.waiting());
  EXPECT_EQ(b.grid->selectedRowIds(), (std::vector<qint64>{12, 13}));
  EXPECT_EQ(b.grid->currentRowId(), std::optional<qint64>(11));

  pending.selectWhenShown(20);
  b.clock->advance(std::chrono::milliseconds(RegisterPendingSelection::kLapseMs));
  EXPECT_FALSE(pending.waiting());
  b.show(idRange(1, 20));
  pending.apply(*b.grid);
  EXPECT_EQ(b.grid->currentRowId(), std::optional<qint64>(11));
}

TEST(RegisterPendingSelection, AfterASkipTheRowAtTheFirstSkippedBillsPlaceBecomesCurrent) {
  Body b;
  const qint64 bill1 = billRowId(7, QDate(2024, 5, 1), 0);
  const qint64 bill2 = billRowId(7, QDate(2024, 6, 1), 0);
  b.show({1, 2, bill1, bill2});
  RegisterPendingSelection pending(b.clock);
  pending.selectAfterSkip({bill1, bill2}, 2);
  pending.apply(*b.grid);
  EXPECT_TRUE(pending.waiting());  // the bills still show
  b.show({1, 2, bill2});
  pending.apply(*b.grid);
  EXPECT_FALSE(pending.waiting());
  EXPECT_EQ(b.grid->currentRowId(), std::optional<qint64>(bill2));
}

struct Keys : Body {
  Keys() {
    map = new RegisterKeyMap(grid->view(), body, &body);
    RegisterKeyActions actions;
    actions.selectAll = [this] { grid->selectAllRows(); };
    actions.edit = [this] { ran.push_back(QStringLiteral("edit")); };
    actions.remove = [this] { ran.push_back(QStringLiteral("delete")); };
    actions.duplicate = [this] { ran.push_back(QStringLiteral("duplicate")); };
    actions.rowMenu = [this] { ran.push_back(QStringLiteral("menu")); };
    actions.setState = [this](TransactionState state) { const std::string_view mark = shortMark(state);
      ran.push_back(QString::fromLatin1(mark.data(), static_cast<qsizetype>(mark.size()))); };
    actions.toggleTag = [this](int tag) { ran.push_back(QStringLiteral("tag %1").arg(tag)); };
    actions.inlineEditOpen = [this] { return editing; };
    map->setActions(actions);
    // The shell's shortcuts on the window.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::Key_F2)}) {
      auto* shortcut = new QShortcut(keys, &body);
      QObject::connect(shortcut, &QShortcut::activated, &body,
                       [this, keys] { ran.push_back(QStringLiteral("global ") + keys.toString()); });
    }
    show(idRange(1, 10));
    grid->selectAt(2);
    table->setFocus();
  }
  QStringList take() { return std::exchange(ran, {}); }
  RegisterKeyMap* map = nullptr;
  QStringList ran;
  bool editing = false;
};

TEST(RegisterKeyMap, TakesItsKeysInTheGridAndLetsTheRestThrough) {
  Keys k;
  ASSERT_TRUE(k.table->hasFocus());
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList ran;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, {"edit"}},
      {Qt::Key_Enter, Qt::KeypadModifier, {"edit"}},
      {Qt::Key_Return, Qt::AltModifier, {"edit"}},
      {Qt::Key_Delete, Qt::NoModifier, {"delete"}},
      {Qt::Key_Backspace, Qt::NoModifier, {}},
      // Shared with the shell: the row action wins in the grid.
      {Qt::Key_D, Qt::ControlModifier, {"duplicate"}},
      // The view has no F2 of its own with editing off: the shell's acts.
      {Qt::Key_F2, Qt::NoModifier, {"global F2"}},
      {Qt::Key_Menu, Qt::NoModifier, {"menu"}},
      {Qt::Key_F10, Qt::ShiftModifier, {"menu"}},
      {Qt::Key_R, Qt::NoModifier, {"R"}},
      {Qt::Key_3, Qt::NoModifier, {"tag 3"}},
      {Qt::Key_X, Qt::NoModifier, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    QTest::keyClick(k.table, c.key, c.modifiers);
    EXPECT_EQ(k.take(), c.ran);
  }
  QTest::keyClick(k.table, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(k.grid->selectionFigures().count, 10);
}

TEST(RegisterKeyMap, RowKeysAreOffWhileTypingOrEditingAndOutsideTheGridTheShellsRun) {
  Keys k;
  k.search->setFocus();
  ASSERT_TRUE(k.search->hasFocus());
  QTest::keyClicks(k.search, QStringLiteral("cru12"));
  QTest::keyClick(k.search, Qt::Key_Delete);
  EXPECT_TRUE(k.take().isEmpty());
  EXPECT_EQ(k.search->text(), QStringLiteral("cru12"));
  QTest::keyClick(k.search, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(k.take(), QStringList{"global Ctrl+D"});

  k.table->setFocus();
  k.editing = true;
  QTest::keyClick(k.table, Qt::Key_Return);
  QTest::keyClick(k.table, Qt::Key_Delete);
  EXPECT_TRUE(k.take().isEmpty());
}

TEST(RegisterLongPress, AHeldTouchOpensTheRowMenuUnlessItMovedOrWasAMouse) {
  Body b;
  b.show(idRange(1, 10));
  std::vector<qint64> pressed;
  b.grid->setEvents(RegisterGridEvents{.rowLongPressed = [&](qint64 id, QPoint) { pressed.push_back(id); }});
  QPointingDevice* touch = QTest::createTouchDevice();
  QWidget* viewport = b.table->viewport();
  const QPoint onRow3(200, 2 * 46 + 20);
  b.afterFrame();  // the first load has scrolled to the list's end
  const qint64 under = b.grid->model().rowAt(b.grid->rowAt(onRow3.y())).id;
  struct Case {
    const char* what;
    int move;
    bool opens;
  };
  for (const Case& c : {Case{"still", 0, true}, Case{"18 pixels", 18, true}, Case{"19 pixels", 19, false}}) {
    SCOPED_TRACE(c.what);
    pressed.clear();
    QTest::touchEvent(viewport, touch).press(0, onRow3, viewport);
    if (c.move > 0) QTest::touchEvent(viewport, touch).move(0, onRow3 + QPoint(c.move, 0), viewport);
    b.clock->advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(pressed.empty());
    b.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(pressed, c.opens ? std::vector<qint64>{under} : std::vector<qint64>{});
    QTest::touchEvent(viewport, touch).release(0, onRow3 + QPoint(c.move, 0), viewport);
  }
  pressed.clear();
  QTest::mousePress(viewport, Qt::LeftButton, {}, onRow3);
  b.clock->advance(std::chrono::milliseconds(1000));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, onRow3);
  EXPECT_TRUE(pressed.empty());
}

TEST(RegisterScrollbars, AreTheViewsOwnNamedAndStyled) {
  Body b;
  b.show(idRange(1, 100));
  b.afterFrame();
  auto* vertical = b.body.findChild<QScrollBar*>(QStringLiteral("register-vertical-scrollbar"));
  auto* horizontal = b.body.findChild<QScrollBar*>(QStringLiteral("register-horizontal-scrollbar"));
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  EXPECT_EQ(vertical, b.table->verticalScrollBar());
  EXPECT_EQ(horizontal, b.table->horizontalScrollBar());
  // Shown once the rows overflow, the bar is placed by the layout request
  // that posts, which may come after the frame.
  EXPECT_TRUE(testsupport::spinUntil([&] { return vertical->maximum() > 0 && vertical->width() == 14; }));
  EXPECT_EQ(vertical->width(), 14);  // 10 thick with 2 on each side
  EXPECT_GT(vertical->maximum(), 0);
  testsupport::saveScreenshot(b.body, QStringLiteral("register_scrollbars"));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST(RegisterSortEnd, DateOrderOpensAtTheNewestLinesWithUpToFiveBillsBelowThem) {
  std::vector<qint64> ids = idRange(1, 200);
  for (int month = 1; month <= 8; ++month) ids.push_back(billRowId(9, QDate(2030, month, 1), 0));
  struct Case {
    int bodyHeight;
    int billsShown;
  };
  for (const Case c : {Case{700, 5}, Case{300, 3}}) {
    SCOPED_TRACE(c.bodyHeight);
    Body b;
    b.body.resize(900, c.bodyHeight);
    b.afterFrame();
    b.grid->setSortIndicator(RegisterField::date, true);
    b.show(ids);
    b.afterFrame();
    const int height = b.table->viewport()->height();
    const int rows = height / 46;
    ASSERT_EQ(std::min(5, rows - 1), c.billsShown) << height;
    // The last transaction, then the first bills, at the bottom.
    EXPECT_EQ(b.grid->rowAt(height - 1), 199 + c.billsShown);
    EXPECT_TRUE(b.grid->listUntouched());
  }
  Body b;
  b.grid->setSortIndicator(RegisterField::date, false);
  std::vector<qint64> reversed = ids;
  std::rotate(reversed.begin(), reversed.begin() + 200, reversed.end());
  b.show(reversed);
  b.afterFrame();
  // The bills above the newest line: up to five of them show at the top.
  EXPECT_EQ(b.grid->rowAt(0), 3);
  b.grid->setSortIndicator(RegisterField::payee, true);
  b.grid->scrollToSortEnd();
  EXPECT_EQ(b.table->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace pv
