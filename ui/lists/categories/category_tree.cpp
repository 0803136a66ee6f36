#include "ui/lists/categories/category_tree.h"

#include <QStringList>

#include <algorithm>

#include "database/values/accounts/account_money_style.h"

namespace pv {
namespace {

using Nodes = std::vector<std::unique_ptr<CategoryNode>>;

std::vector<const CategoryNode*> sortedOf(const Nodes& nodes) {
  std::vector<const CategoryNode*> out;
  out.reserve(nodes.size());
  for (const auto& node : nodes) out.push_back(node.get());
  std::stable_sort(out.begin(), out.end(), [](const CategoryNode* a, const CategoryNode* b) {
    return a->name.toLower() < b->name.toLower();
  });
  return out;
}

CategoryNode& nodeIn(Nodes& nodes, const QString& path, const QString& segment, int depth) {
  for (const auto& node : nodes) {
    if (node->path == path) return *node;
  }
  auto node = std::make_unique<CategoryNode>();
  node->path = path;
  node->name = segment;
  node->depth = depth;
  nodes.push_back(std::move(node));
  return *nodes.back();
}

}  // namespace

std::vector<const CategoryNode*> CategoryNode::sortedChildren() const { return sortedOf(children); }

std::vector<std::unique_ptr<CategoryNode>> buildCategoryForest(const std::vector<Category>& categories) {
  Nodes top;
  for (const Category& category : categories) {
    const QStringList segments = category.name.split(u':');  // empty segments count
    Nodes* level = &top;
    CategoryNode* node = nullptr;
    QString path;
    for (int i = 0; i < segments.size(); ++i) {
      path = i == 0 ? segments[i] : path + u':' + segments[i];
      node = &nodeIn(*level, path, segments[i], i);
      level = &node->children;
    }
    if (node != nullptr) node->category = category;  // a later namesake replaces an earlier one
  }
  // The top level comes back sorted, children sort when read.
  std::vector<const CategoryNode*> order = sortedOf(top);
  Nodes sorted;
  sorted.reserve(top.size());
  for (const CategoryNode* want : order) {
    auto at = std::find_if(top.begin(), top.end(), [want](const auto& node) { return node.get() == want; });
    sorted.push_back(std::move(*at));
  }
  return sorted;
}

double BudgetCellData::fill() const {
  if (!hasBar()) return 0.0;
  return std::clamp(used.toDouble() / limit.toDouble(), 0.0, 1.0);
}

BudgetCellData budgetCellOf(const std::optional<BudgetFigure>& figure) {
  if (!figure) return {};
  return {.limit = figure->budget.abs(), .used = figure->used(), .over = figure->isOver()};
}

QString budgetCellText(const BudgetCellData& cell, const std::optional<QString>& shortLabel,
                       const MoneyStyle& style) {
  if (cell.blank()) return {};
  if (!cell.hasBar()) return style.format(cell.used);
  QString text = style.format(cell.used) + QStringLiteral(" / ") + style.format(cell.limit);
  if (shortLabel) text += QStringLiteral(" /") + *shortLabel;
  return text;
}

}  // namespace pv
