#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "ui/calculators/frame/calc_dialog_frame.h"
#include "ui/calculators/frame/calc_grid.h"
#include "ui/calculators/frame/calc_keys_formatter.h"
#include "ui/calculators/table/calc_table.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

TEST(CalcKeysFilter, KeepsAcceptedKeysAndRefusesChangesWithoutAny) {
  struct Case {
    const char* name;
    CalcEditValue old;
    CalcEditValue next;
    std::optional<CalcEditValue> expected;  // none: refused
  };
  const auto v = [](const char* text, int base, int extent) {
    return CalcEditValue{QString::fromUtf8(text), base, extent};
  };
  const Case cases[] = {
      {"a digit typed", v("12", 2, 2), v("123", 3, 3), v("123", 3, 3)},
      {"a letter typed", v("12", 2, 2), v("12a", 3, 3), std::nullopt},
      {"a letter over a selection", v("12", 0, 2), v("a", 1, 1), std::nullopt},
      {"a paste with a letter", v("", 0, 0), v("12a3", 4, 4), v("123", 3, 3)},
      {"a paste in the middle", v("19", 1, 1), v("1x2y9", 4, 4), v("129", 2, 2)},
      {"a paste of letters only", v("5", 1, 1), v("5abc", 4, 4), std::nullopt},
      {"an inner space and the minus sign", v("1", 1, 1), v("1 \u22122", 3, 3), v("1 \u22122", 3, 3)},
      {"a deletion", v("123", 3, 3), v("12", 2, 2), v("12", 2, 2)},
      {"no selection puts the caret at the end", v("", 0, 0), v("4q5", -1, -1), v("45", 2, 2)},
      {"a caret past the text is clamped", v("", 0, 0), v("4q5", 9, 9), v("45", 2, 2)},
      {"signs, marks and separators", v("", 0, 0), v("+1,2.3-", 7, 7), v("+1,2.3-", 7, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(calcKeysEdit(c.old, c.next), c.expected);
  }
}

TEST(CalcKeysFilter, WorksOnTheFieldForTypingAndPasting) {
  QString seen;
  CalcInputField field(QStringLiteral("Amount"), QStringLiteral("10"), [&seen](const QString& t) { seen = t; });
  field.show();
  QLineEdit& edit = field.edit();
  edit.setFocus();
  edit.setCursorPosition(2);
  QTest::keyClicks(&edit, QStringLiteral("x5"));
  EXPECT_EQ(edit.text(), QStringLiteral("105"));
  EXPECT_EQ(seen, QStringLiteral("105"));

  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Q);
  EXPECT_EQ(edit.text(), QStringLiteral("105")) << "a refused key keeps the text";
  EXPECT_EQ(edit.selectedText(), QStringLiteral("105")) << "and the selection";

  edit.clear();
  QApplication::clipboard()->setText(QStringLiteral("12a3"));
  edit.paste();
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
  EXPECT_EQ(edit.cursorPosition(), 3);
  EXPECT_EQ(seen, QStringLiteral("123"));
}

TEST(CalcFrameLayout, FollowsTheWindowSize) {
  struct Case {
    QSize window;
    CalcFrameLayout expected;
  };
  const Case cases[] = {
      {{700, 800}, {false, 652, 760, 752}},   {{1200, 900}, {false, 920, 920, 852}},
      {{1000, 700}, {false, 904, 904, 652}},  {{600, 500}, {false, 552, 760, 452}},
      {{599, 500}, {true, 599, 599, 500}},    {{500, 900}, {true, 500, 500, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    EXPECT_EQ(calcFrameLayout(c.window), c.expected);
  }
}

TEST(CalcFrameLayout, ANarrowWindowGetsTheFullScreenForm) {
  QWidget window;
  window.resize(500, 700);
  window.show();
  CalcDialogFrame frame(QStringLiteral("Loan calculator"), &window);
  frame.show();
  EXPECT_TRUE(frame.isFullScreenForm());
  EXPECT_EQ(frame.size(), QSize(500, 700));
  ASSERT_NE(frame.findChild<QPushButton*>(QStringLiteral("calc-frame-ok")), nullptr);
  testsupport::saveScreenshot(frame, QStringLiteral("calc_frame_full_screen"));
  QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("calc-frame-ok")), Qt::LeftButton);
  EXPECT_FALSE(frame.isVisible());

  window.resize(1200, 800);
  CalcDialogFrame wide(QStringLiteral("Loan calculator"), &window);
  wide.show();
  EXPECT_FALSE(wide.isFullScreenForm());
  EXPECT_EQ(wide.width(), 920);
  QTest::keyClick(&wide, Qt::Key_Escape);
  EXPECT_FALSE(wide.isVisible());
}

TEST(CalcGridLayout, ColumnsFollowTheGridsWidth) {
  struct Case {
    int width;
    int columns;
    int child;
  };
  const Case cases[] = {{300, 1, 300}, {599, 1, 599}, {600, 2, 292}, {859, 2, 421}, {860, 3, 276}, {900, 3, 289}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(calcGridColumns(c.width), c.columns);
    EXPECT_EQ(calcGridChildWidth(c.width), c.child);
  }
  CalcGrid grid;
  for (int i = 0; i < 4; ++i) grid.add(new CalcResult(QStringLiteral("Figure"), QStringLiteral("1.00")));
  grid.resize(900, grid.layout()->heightForWidth(900));
  grid.show();
  const QList<CalcResult*> children = grid.findChildren<CalcResult*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(children.size(), 4);
  EXPECT_EQ(children[1]->x(), 289 + 16);
  EXPECT_EQ(children[3]->x(), 0);
  EXPECT_EQ(children[3]->y(), children[0]->height() + 12);
}

TEST(CalcTableHeight, RowsBetweenTheFloorAndTheCap) {
  struct Case {
    int rows;
    bool compact;
    int height;
  };
  const Case cases[] = {{0, false, 200}, {5, false, 208}, {10, false, 379}, {11, false, 414},
                        {12, false, 420}, {12, true, 360}, {1200, true, 360}, {-3, false, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(calcTableHeight(c.rows, c.compact), c.height);
  }
}

TEST(CalcTableSamples, LongestFirstAndLastWithoutRepeats) {
  const std::vector<QString> cells{QStringLiteral("9"), QStringLiteral("100"), QStringLiteral("222"),
                                   QStringLiteral("9")};
  const CalcColumn column{QStringLiteral("#"), [cells](int row) { return cells[static_cast<std::size_t>(row)]; }};
  EXPECT_EQ(calcColumnSamples(column, 4), (std::vector<QString>{QStringLiteral("100"), QStringLiteral("9")}));
  EXPECT_EQ(calcColumnSamples(column, 3),
            (std::vector<QString>{QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("222")}));
  EXPECT_TRUE(calcColumnSamples(column, 0).empty());
}

std::vector<CalcColumn> numberedColumns(int count) {
  std::vector<CalcColumn> columns;
  for (int c = 0; c < count; ++c) {
    columns.push_back({QStringLiteral("Column %1").arg(c),
                       [c](int row) { return QStringLiteral("%1.%2").arg(row * 1000 + 7).arg(c); }});
  }
  return columns;
}

TEST(CalcTableLayout, FewColumnsStretchToTheWidth) {
  CalcTable table(numberedColumns(3), 5, calcTableHeight(5, false));
  table.resize(900, table.height());
  table.show();
  EXPECT_FALSE(table.isFrozen());
  EXPECT_FALSE(table.frozenView().isVisible());
  QTableView& main = table.mainView();
  int shown = 0;
  for (int c = 0; c < 3; ++c) shown += main.columnWidth(c);
  EXPECT_GE(shown, 900 - 2 - 3);
  EXPECT_LE(shown, 900 - 2);
  EXPECT_EQ(table.cellText(4, 2), QStringLiteral("4007.2"));

  // The cells can be selected and copied.
  main.selectionModel()->select(QItemSelection(main.model()->index(0, 0), main.model()->index(1, 1)),
                                QItemSelectionModel::Select);
  QTest::keyClick(&main, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("7.0\t7.1\n1007.0\t1007.1"));
}

TEST(CalcTableLayout, ManyColumnsFreezeTheFirstAndBothListsStayLevel) {
  QWidget window;
  window.resize(500, 420);
  CalcTable table(numberedColumns(8), 200, calcTableHeight(200, true), &window);
  table.setGeometry(0, 0, 500, table.height());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(table.isFrozen());
  QTableView& frozen = table.frozenView();
  QTableView& main = table.mainView();
  EXPECT_TRUE(frozen.isVisible());
  EXPECT_TRUE(main.isColumnHidden(0));
  EXPECT_FALSE(frozen.isColumnHidden(0));
  EXPECT_TRUE(frozen.isColumnHidden(1));
  EXPECT_GT(main.horizontalScrollBar()->maximum(), 0) << "the other columns scroll sideways";

  main.verticalScrollBar()->setValue(700);
  EXPECT_EQ(frozen.verticalScrollBar()->value(), 700);
  frozen.verticalScrollBar()->setValue(1500);
  EXPECT_EQ(main.verticalScrollBar()->value(), 1500);
  QTest::mouseClick(main.viewport(), Qt::LeftButton);
  main.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(frozen.verticalScrollBar()->value(), main.verticalScrollBar()->value());
  main.horizontalScrollBar()->setValue(main.horizontalScrollBar()->maximum());
  EXPECT_EQ(frozen.verticalScrollBar()->value(), main.verticalScrollBar()->value());
  testsupport::saveScreenshot(window, QStringLiteral("calc_table_frozen"));
}

}  // namespace
}  // namespace pv
