// The category tree, worked out from the names alone: a name is its full
// path with the levels joined by ":", and a level no category names exactly
// still shows as a path row. Pure.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/budget_figures.h"
#include "database/tables/categories_table.h"

namespace pv {

struct MoneyStyle;

struct CategoryNode {
  QString path;   // the full path up to this level
  QString name;   // this level's segment
  int depth = 0;  // 0 for top-level paths
  std::optional<Category> category;  // the category named exactly `path`
  // In insertion order; see sortedChildren.
  std::vector<std::unique_ptr<CategoryNode>> children;

  [[nodiscard]] bool hasChildren() const noexcept { return !children.empty(); }
  // By segment name lower-cased, ties in insertion order.
  [[nodiscard]] std::vector<const CategoryNode*> sortedChildren() const;
};

// The top-level nodes, sorted as children are.
[[nodiscard]] std::vector<std::unique_ptr<CategoryNode>> buildCategoryForest(const std::vector<Category>& categories);

// What the budget cell shows: blank, the used amount alone, or used / limit
// with a bar.
struct BudgetCellData {
  Decimal limit;  // never negative
  Decimal used;
  bool over = false;
  [[nodiscard]] bool blank() const { return limit.isZero() && used.isZero(); }
  [[nodiscard]] bool hasBar() const { return limit > Decimal(); }
  // used ÷ limit clamped to 0…1.
  [[nodiscard]] double fill() const;
};
[[nodiscard]] BudgetCellData budgetCellOf(const std::optional<BudgetFigure>& figure);

// "45.00 / 100.00 /wk": the budget cell's text, empty when blank.
[[nodiscard]] QString budgetCellText(const BudgetCellData& cell, const std::optional<QString>& shortLabel,
                                     const MoneyStyle& style);

}  // namespace pv
