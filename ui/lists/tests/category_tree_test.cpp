#include "ui/lists/categories/category_tree.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <set>

#include "database/values/accounts/account_money_style.h"
#include "ui/lists/categories/category_dialogs.h"
#include "ui/lists/categories/category_tree_model.h"

namespace pv {
namespace {

std::vector<Category> named(const std::vector<const char*>& names) {
  std::vector<Category> out;
  qint64 id = 0;
  for (const char* name : names) out.push_back(Category{.id = ++id, .name = QString::fromUtf8(name)});
  return out;
}

// "path depth leaf/path/parent" per row shown, depth-first, the children
// of the collapsed paths hidden.
QStringList shape(const CategoryTreeModel& model, const std::set<QString>& collapsed,
                  const QModelIndex& parent = QModelIndex()) {
  QStringList out;
  for (int i = 0; i < model.rowCount(parent); ++i) {
    const QModelIndex index = model.index(i, 0, parent);
    const CategoryTreeRow& row = *model.rowAt(index);
    const bool children = model.rowCount(index) > 0;
    const bool open = !collapsed.contains(row.path);
    out << QStringLiteral("%1 %2 %3%4")
               .arg(row.path)
               .arg(row.depth)
               .arg(row.category ? QString::number(row.category->id) : QStringLiteral("-"))
               .arg(children ? (open ? QStringLiteral(" open") : QStringLiteral(" shut")) : QString());
    if (children && open) out << shape(model, collapsed, index);
  }
  return out;
}

TEST(CategoryTree, PathsWithoutACategoryShowAsPathRowsAndSegmentsSortIgnoringCase) {
  struct Case {
    std::vector<const char*> names;
    std::set<QString> collapsed;
    QStringList rows;
  };
  const std::vector<Case> cases{
      {{"Food:Groceries", "Food:Dining"}, {}, {"Food 0 - open", "Food:Dining 1 2", "Food:Groceries 1 1"}},
      {{"food", "Food", "apple"}, {}, {"apple 0 3", "food 0 1", "Food 0 2"}},
      {{"Food", "Food:Dining", "Auto:Fuel"}, {"Food"}, {"Auto 0 - open", "Auto:Fuel 1 3", "Food 0 1 shut"}},
      {{"A:B:C", "A"}, {}, {"A 0 2 open", "A:B 1 - open", "A:B:C 2 1"}},
      {{"Food", "Food"}, {}, {"Food 0 2"}},  // a later namesake replaces an earlier one
      {{":x", "a::b"}, {}, {" 0 - open", ":x 1 1", "a 0 - open", "a: 1 - open", "a::b 2 2"}},
  };
  for (const Case& each : cases) {
    CategoryTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setCategories(named(each.names), nullptr);
    EXPECT_EQ(shape(model, each.collapsed), each.rows) << each.rows.join(u'|').toStdString();
  }
}

// A new list used to rebuild every row, so a view lost its expansion and
// scroll position with each change.
TEST(CategoryTree, ANewListKeepsTheItemsThatStayAndReportsOnlyWhatChanged) {
  CategoryTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setCategories(named({"Food:Groceries", "Food:Dining", "Auto:Fuel", "Travel"}), nullptr);
  const QPersistentModelIndex dining = model.indexOf(QStringLiteral("Food:Dining"));
  const QPersistentModelIndex food = model.indexOf(QStringLiteral("Food"));
  const QPersistentModelIndex fuel = model.indexOf(QStringLiteral("Auto:Fuel"));
  ASSERT_TRUE(dining.isValid());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // Same ids: Auto:Fuel goes, Food becomes a category, Bakery joins under it.
  std::vector<Category> next = named({"Food:Groceries", "Food:Dining", "Travel", "Food:Bakery", "Food"});
  model.setCategories(next, nullptr);
  EXPECT_EQ(shape(model, {}), (QStringList{"Food 0 5 open", "Food:Bakery 1 4", "Food:Dining 1 2",
                                           "Food:Groceries 1 1", "Travel 0 3"}));
  EXPECT_EQ(reset.count(), 0);
  EXPECT_FALSE(fuel.isValid());
  ASSERT_TRUE(dining.isValid());
  EXPECT_EQ(model.rowAt(dining)->path, "Food:Dining");
  EXPECT_EQ(model.rowAt(food)->category->id, 5);
  // Food gained its category, Travel its id: two rows told, none else.
  QStringList told;
  for (const QList<QVariant>& each : changed) {
    const QModelIndex first = each.at(0).toModelIndex();
    for (int row = first.row(); row <= each.at(1).toModelIndex().row(); ++row) {
      told << model.rowAt(first.siblingAtRow(row))->path;
    }
  }
  told.sort();
  EXPECT_EQ(told, (QStringList{"Food", "Travel"}));

  changed.clear();
  model.setCategories(next, nullptr);
  EXPECT_EQ(changed.count(), 0) << "the same list changes nothing";
}

TEST(CategoryTree, BudgetCellReadsUsedOverLimitWithThePeriodAndMarksOverspending) {
  const MoneyStyle style{QStringLiteral("$"), 2, {}};
  const auto cell = [&](BudgetPeriod period, int budget, int actual) {
    const std::optional<BudgetFigure> figure =
        BudgetFigure{.name = QStringLiteral("Food"), .period = period, .budget = budget, .actual = actual};
    const BudgetCellData data = budgetCellOf(figure);
    const std::optional<QString> label =
        period == BudgetPeriod::oneMonth ? std::nullopt : std::optional(budgetPeriodShortLabel(period));
    return std::tuple(budgetCellText(data, label, style), data.over, data.fill());
  };
  EXPECT_EQ(cell(BudgetPeriod::oneMonth, -100, -120), std::tuple(style.format(120) + " / " + style.format(100), true, 1.0));
  EXPECT_EQ(cell(BudgetPeriod::oneMonth, 100, 150), std::tuple(style.format(150) + " / " + style.format(100), false, 1.0));
  EXPECT_EQ(cell(BudgetPeriod::oneWeek, -100, -45),
            std::tuple(style.format(45) + " / " + style.format(100) + " /" + budgetPeriodShortLabel(BudgetPeriod::oneWeek),
                       false, 0.45));
  EXPECT_EQ(cell(BudgetPeriod::oneMonth, 0, -30), std::tuple(style.format(30), false, 0.0));
  EXPECT_EQ(cell(BudgetPeriod::oneMonth, 0, 0), std::tuple(QString(), false, 0.0));
  EXPECT_TRUE(budgetCellOf(std::nullopt).blank());
}

TEST(CategoryEditDialog, ResetsOffersTheSixStandardPeriodsAndTheCurrentOneByCode) {
  using P = BudgetPeriod;
  EXPECT_EQ(budgetPeriodChoices(P::oneMonth),
            (std::vector{P::oneWeek, P::oneMonth, P::threeMonths, P::sixMonths, P::oneYear, P::halfMonth}));
  EXPECT_EQ(budgetPeriodChoices(P::twoWeeks),
            (std::vector{P::oneWeek, P::twoWeeks, P::oneMonth, P::threeMonths, P::sixMonths, P::oneYear, P::halfMonth}));
}

}  // namespace
}  // namespace pv
