// The category tree, worked out from the names alone: a name is its full
// path with the levels joined by ":", and a level no category names exactly
// still shows as a path row. Pure.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/budget_figures.h"
#include "database/tables/categories_table.h"

namespace pv {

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

// One line of the page, before it becomes a widget.
struct CategoryRowData {
  std::optional<Category> category{};
  QString path{};
  QString name{};
  int depth = 0;
  bool hasChildren = false;
  bool expanded = true;
  std::optional<BudgetFigure> figure{};
  std::optional<QString> periodShortLabel{};  // none for monthly figures
};

// The rows of the node and of its visible descendants, depth-first.
void emitCategoryRows(const CategoryNode& node, const std::set<QString>& collapsed, const BudgetFigures* figures,
                      std::vector<CategoryRowData>& rows);
// The rows of the whole forest of `categories`.
[[nodiscard]] std::vector<CategoryRowData> categoryRows(const std::vector<Category>& categories,
                                                        const std::set<QString>& collapsed,
                                                        const BudgetFigures* figures);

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

}  // namespace pv
