#include "ui/register/grid/register_grid_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include "ui/register/tests/register_rows_fixture.h"

namespace pv {
namespace {

using testsupport::idRange;
using testsupport::linesOf;
using testsupport::listOf;
using testsupport::without;

struct Model {
  explicit Model(const std::vector<qint64>& ids) {
    model.reset(listOf(linesOf(ids)), MoneyStyle{}, LoftdeskDateFormat());
  }
  std::vector<qint64> shownIds() const {
    std::vector<qint64> ids;
    for (int r = 0; r < model.rowCount(); ++r) ids.push_back(model.rowAt(r).id);
    return ids;
  }
  RegisterGridModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST(RegisterGridModel, KeepsTheGridUpToThirtyPercentChangeOfTheNewCount) {
  {
    Model m(idRange(1, 100));
    const auto report = m.model.syncTo(listOf(linesOf(idRange(1, 77))));  // 23 / 77
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->removed.size(), 23u);
    EXPECT_EQ(m.shownIds(), idRange(1, 77));
  }
  {
    Model m(idRange(1, 100));
    const RegisterRowList before = m.model.rows();
    EXPECT_FALSE(m.model.syncTo(listOf(linesOf(idRange(1, 76)))).has_value());  // 24 / 76
    EXPECT_EQ(m.model.rows(), before);
    EXPECT_EQ(m.model.rowCount(), 100);
  }
}

// Each case takes the shown ids to the new ones; the model must then show
// exactly the new list, every step checked by the model tester.
TEST(RegisterGridModel, RemovesReordersAndInsertsIntoTheNewOrder) {
  struct Case {
    const char* what;
    std::vector<qint64> from, to;
    bool reordered;
  };
  const Case cases[] = {
      {"insert at both ends and inside", {2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 50, 5, 6, 7, 8, 9, 10, 11}, false},
      {"remove runs", idRange(1, 20), without(idRange(1, 20), {2, 3, 15}), false},
      {"move one up", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 9, 3, 4, 5, 6, 7, 8, 10}, true},
      {"everything at once", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 2, 3, 4, 5, 6, 7, 20, 8}, true},
      {"to nothing", {1, 2, 3}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m(c.from);
    QSignalSpy layouts(&m.model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&m.model, &QAbstractItemModel::modelReset);
    const auto report = m.model.syncTo(listOf(linesOf(c.to)));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(m.shownIds(), c.to);
    EXPECT_EQ(report->reordered, c.reordered);
    EXPECT_EQ(layouts.count(), c.reordered ? 1 : 0);
    EXPECT_EQ(resets.count(), 0);
    for (std::size_t i = 0; i < c.to.size(); ++i) {
      EXPECT_EQ(m.model.rowOfId(c.to[i]), static_cast<int>(i));
    }
  }
}

TEST(RegisterGridModel, APersistentIndexFollowsItsLineThroughTheReorder) {
  Model m(idRange(1, 10));
  const QPersistentModelIndex seven(m.model.index(6, columnIndex(RegisterField::payee)));
  ASSERT_TRUE(m.model.syncTo(listOf(linesOf({7, 1, 2, 3, 4, 5, 6, 8, 9, 11}))).has_value());
  ASSERT_TRUE(seven.isValid());
  EXPECT_EQ(seven.row(), 0);
  EXPECT_EQ(seven.column(), columnIndex(RegisterField::payee));
  EXPECT_EQ(seven.data().toString(), QStringLiteral("Payee 7"));
}

TEST(RegisterGridModel, RewritesOnlyRunsOfChangedLines) {
  Model m(idRange(1, 20));
  std::vector<RegisterRow> next = linesOf(idRange(1, 20));
  for (const int r : {3, 4, 5, 12}) next[static_cast<std::size_t>(r)].balance = Decimal(999);
  QSignalSpy changed(&m.model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(m.model.syncTo(listOf(next)).has_value());
  ASSERT_EQ(changed.count(), 2);
  const auto range = [&](int i) {
    return std::pair(changed[i][0].toModelIndex(), changed[i][1].toModelIndex());
  };
  EXPECT_EQ(range(0).first, m.model.index(3, columnIndex(RegisterField::id)));
  EXPECT_EQ(range(0).second, m.model.index(5, columnIndex(RegisterField::tags)));
  EXPECT_EQ(range(1).first.row(), 12);
  EXPECT_EQ(range(1).second.row(), 12);
  EXPECT_EQ(m.model.data(m.model.index(4, columnIndex(RegisterField::balance)), Qt::DisplayRole).toString(),
            QStringLiteral("999"));

  // Equal content is not touched, however new the list.
  changed.clear();
  ASSERT_TRUE(m.model.syncTo(listOf(next)).has_value());
  EXPECT_EQ(changed.count(), 0);
}

TEST(RegisterGridModel, AChangedLineLeavesTheCellUnderAnEditorAlone) {
  Model m(idRange(1, 5));
  m.model.setEditingCell(RegisterEditingCell{3, RegisterField::payee});
  std::vector<RegisterRow> next = linesOf(idRange(1, 5));
  next[2].comment = QStringLiteral("synced");
  QSignalSpy changed(&m.model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(m.model.syncTo(listOf(next)).has_value());
  const int payee = columnIndex(RegisterField::payee);
  bool commentTold = false;
  for (const QList<QVariant>& signal : changed) {
    const QModelIndex from = signal[0].toModelIndex();
    const QModelIndex to = signal[1].toModelIndex();
    EXPECT_EQ(from.row(), 2);
    EXPECT_FALSE(from.column() <= payee && payee <= to.column()) << from.column() << ".." << to.column();
    commentTold |= from.column() <= columnIndex(RegisterField::comment) &&
                   columnIndex(RegisterField::comment) <= to.column();
  }
  EXPECT_TRUE(commentTold);
}

TEST(RegisterGridModel, TechnicalCellsAndTheSplitTooltipComeFromTheLine) {
  std::vector<RegisterRow> rows = linesOf({1, 2});
  rows[1].splitTooltip = QStringLiteral("a\nb");
  RegisterGridModel model;
  model.reset(listOf(rows), std::nullopt, LoftdeskDateFormat());
  const int category = columnIndex(RegisterField::category);
  EXPECT_EQ(model.data(model.index(1, category), Qt::ToolTipRole).toString(), QStringLiteral("a\nb"));
  EXPECT_FALSE(model.data(model.index(0, category), Qt::ToolTipRole).isValid());
  EXPECT_EQ(model.data(model.index(1, columnIndex(RegisterField::deposit)), Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(model.headerData(columnIndex(RegisterField::withdrawal), Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Withdrawal"));
}

}  // namespace
}  // namespace pv
