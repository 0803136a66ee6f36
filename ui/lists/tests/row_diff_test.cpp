#include "ui/lists/row_diff.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ui/lists/tags/tag_list_model.h"

namespace pv {
namespace {

// The edits applied to `rows` as a model applies them.
std::vector<int> afterEdits(std::vector<int> rows, const std::vector<int>& after, const RowDiff& diff) {
  for (auto run = diff.removals.rbegin(); run != diff.removals.rend(); ++run) {
    rows.erase(rows.begin() + run->first, rows.begin() + run->first + run->count);
  }
  for (const RowRun& run : diff.insertions) {
    rows.insert(rows.begin() + run.first, after.begin() + run.first, after.begin() + run.first + run.count);
  }
  return rows;
}

TEST(RowDiff, TheEditsTurnOneListIntoTheOtherAndKeepAllTheRowsTheOrderAllows) {
  struct Case {
    std::vector<int> before;
    std::vector<int> after;
    std::size_t kept;
    std::size_t removals;
    std::size_t insertions;
  };
  const Case cases[] = {
      {{}, {1, 2, 3}, 0, 0, 1},
      {{1, 2, 3}, {}, 0, 1, 0},
      {{1, 2, 3}, {1, 2, 3}, 3, 0, 0},
      {{1, 2, 3, 4}, {1, 3, 4}, 3, 1, 0},
      {{1, 2, 3, 4}, {2, 3, 4, 1}, 3, 1, 1},  // a rename moves one row
      {{1, 2, 3}, {3, 2, 1}, 1, 1, 1},
      {{1, 5, 2}, {1, 2, 7, 8}, 2, 1, 1},  // the new rows in one run
      {{1, 1, 2}, {1, 2, 2}, 2, 1, 1},     // a repeated key counts once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " -> " + ::testing::PrintToString(c.after));
    const RowDiff diff = rowDiff(c.before, c.after);
    EXPECT_EQ(afterEdits(c.before, c.after, diff), c.after);
    EXPECT_EQ(diff.kept.size(), c.kept);
    EXPECT_EQ(diff.removals.size(), c.removals);
    EXPECT_EQ(diff.insertions.size(), c.insertions);
    for (const auto& [to, from] : diff.kept) {
      EXPECT_EQ(c.after[static_cast<std::size_t>(to)], c.before[static_cast<std::size_t>(from)]);
    }
  }
}

Tag tagNamed(qint64 id, const char* name, qint64 color = 0) {
  Tag tag;
  tag.id = id;
  tag.name = QString::fromLatin1(name);
  tag.color = color;
  return tag;
}

// A new list used to replace every row, so a view lost its current row.
TEST(RowDiff, AListModelKeepsTheRowsThatStayAndTellsWhichChanged) {
  TagListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows({tagNamed(1, "Alpha"), tagNamed(2, "Home"), tagNamed(3, "Trip"), tagNamed(4, "Work")});
  const QPersistentModelIndex home = model.indexOfId(2);
  const QPersistentModelIndex work = model.indexOfId(4);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // Alpha renamed to sort last, Trip deleted, Work recoloured, Bills new.
  model.setRows({tagNamed(5, "Bills"), tagNamed(2, "Home"), tagNamed(4, "Work", 0xFF00FF00), tagNamed(1, "Zulu")});
  QStringList names;
  for (const Tag& tag : model.rows()) names << tag.name;
  EXPECT_EQ(names, (QStringList{"Bills", "Home", "Work", "Zulu"}));
  EXPECT_EQ(reset.count(), 0);
  ASSERT_TRUE(home.isValid());
  EXPECT_EQ(home.row(), 1);
  ASSERT_TRUE(work.isValid());
  EXPECT_EQ(work.data(TagListModel::kColourRole).value<quint32>(), 0xFF00FF00U);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.front().at(0).toModelIndex(), QModelIndex(work));
  EXPECT_EQ(changed.front().at(1).toModelIndex(), QModelIndex(work));
}

}  // namespace
}  // namespace pv
