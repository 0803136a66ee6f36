#include "ui/lists/categories/category_tree_model.h"

#include <algorithm>
#include <functional>

#include "app/text/app_localizations.h"
#include "core/budget_period.h"
#include "ui/lists/categories/category_tree.h"
#include "ui/lists/row_diff.h"

namespace pv {

struct CategoryTreeModel::Item {
  CategoryTreeRow row;
  Item* parent = nullptr;
  int at = 0;  // the row under `parent`
  std::vector<std::unique_ptr<Item>> children;
};

namespace {

CategoryTreeRow categoryTreeRowOf(const CategoryNode& node, const BudgetFigures* figures) {
  CategoryTreeRow row{.path = node.path, .name = node.name, .depth = node.depth, .category = node.category};
  if (figures != nullptr) {
    if (const BudgetFigure* figure = figures->find(node.path)) {
      row.figure = *figure;
      if (figure->period != BudgetPeriod::oneMonth) row.periodShortLabel = budgetPeriodShortLabel(figure->period);
    }
  }
  return row;
}

}  // namespace

CategoryTreeModel::CategoryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Item>()), style_(MoneyStyle::pending()) {}

CategoryTreeModel::~CategoryTreeModel() = default;

CategoryTreeModel::Item* CategoryTreeModel::itemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Item*>(index.internalPointer()) : root_.get();
}

QModelIndex CategoryTreeModel::indexOfItem(const Item& item) const {
  return &item == root_.get() ? QModelIndex() : createIndex(item.at, 0, &item);
}

const CategoryTreeRow* CategoryTreeModel::rowAt(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? &itemOf(index)->row : nullptr;
}

QModelIndex CategoryTreeModel::indexOf(const QString& path) const {
  const Item* item = byPath_.value(path);
  return item == nullptr ? QModelIndex() : indexOfItem(*item);
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const Item* above = itemOf(parent);
  if (column != 0 || row < 0 || row >= static_cast<int>(above->children.size())) return {};
  return createIndex(row, 0, above->children[static_cast<std::size_t>(row)].get());
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const Item* above = itemOf(child)->parent;
  return above == nullptr ? QModelIndex() : indexOfItem(*above);
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(itemOf(parent)->children.size());
}

int CategoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const {
  const CategoryTreeRow* row = rowAt(index);
  if (row == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row->name;
  return {};
}

QString CategoryTreeModel::subtitleOf(const CategoryTreeRow& row) const {
  QStringList parts;
  const QString code = row.category ? row.category->code.value_or(QString()) : QString();
  if (!code.isEmpty()) parts << code;
  if (manyPortfolios_ && row.category) {
    parts << (row.category->portfolioId ? l10nOf(this)->widgetsPortfolioOnly(portfolioName_)
                                        : QStringLiteral("All portfolios"));
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString CategoryTreeModel::budgetTextOf(const CategoryTreeRow& row) const {
  return budgetCellText(budgetCellOf(row.figure), row.periodShortLabel, style_);
}

void CategoryTreeModel::setPresentation(bool manyPortfolios, const QString& portfolioName, const MoneyStyle& style) {
  if (manyPortfolios == manyPortfolios_ && portfolioName == portfolioName_ && style == style_) return;
  manyPortfolios_ = manyPortfolios;
  portfolioName_ = portfolioName;
  style_ = style;
  changedBelow(QModelIndex());
}

void CategoryTreeModel::changedBelow(const QModelIndex& parent) {
  const Item* above = itemOf(parent);
  if (above->children.empty()) return;
  emit dataChanged(index(0, 0, parent), index(static_cast<int>(above->children.size()) - 1, 0, parent));
  for (const auto& child : above->children) changedBelow(indexOfItem(*child));
}

void CategoryTreeModel::setCategories(const std::vector<Category>& categories, const BudgetFigures* figures) {
  const std::vector<std::unique_ptr<CategoryNode>> forest = buildCategoryForest(categories);
  std::vector<const CategoryNode*> top;
  top.reserve(forest.size());
  for (const auto& node : forest) top.push_back(node.get());
  merge(*root_, top, figures);
  byPath_.clear();
  std::vector<Item*> pending{root_.get()};
  while (!pending.empty()) {
    Item* item = pending.back();
    pending.pop_back();
    for (const auto& child : item->children) {
      byPath_.insert(child->row.path, child.get());
      pending.push_back(child.get());
    }
  }
}

// `nodes` are the sorted children `into` is to have.
void CategoryTreeModel::merge(Item& into, const std::vector<const CategoryNode*>& nodes, const BudgetFigures* figures) {
  const QModelIndex parent = indexOfItem(into);
  std::vector<QString> before;
  before.reserve(into.children.size());
  for (const auto& child : into.children) before.push_back(child->row.path);
  std::vector<QString> after;
  after.reserve(nodes.size());
  for (const CategoryNode* node : nodes) after.push_back(node->path);
  const RowDiff diff = rowDiff(before, after);
  const auto renumber = [&into] {
    for (std::size_t i = 0; i < into.children.size(); ++i) into.children[i]->at = static_cast<int>(i);
  };
  for (auto run = diff.removals.rbegin(); run != diff.removals.rend(); ++run) {
    beginRemoveRows(parent, run->first, run->first + run->count - 1);
    const auto from = into.children.begin() + run->first;
    into.children.erase(from, from + run->count);
    renumber();
    endRemoveRows();
  }
  // A new item comes with its whole subtree.
  const std::function<std::unique_ptr<Item>(const CategoryNode&, Item&)> made = [&](const CategoryNode& node,
                                                                                     Item& above) {
    auto item = std::make_unique<Item>();
    item->row = categoryTreeRowOf(node, figures);
    item->parent = &above;
    for (const CategoryNode* child : node.sortedChildren()) {
      item->children.push_back(made(*child, *item));
      item->children.back()->at = static_cast<int>(item->children.size()) - 1;
    }
    return item;
  };
  for (const RowRun& run : diff.insertions) {
    beginInsertRows(parent, run.first, run.first + run.count - 1);
    for (int i = 0; i < run.count; ++i) {
      const int at = run.first + i;
      into.children.insert(into.children.begin() + at, made(*nodes[static_cast<std::size_t>(at)], into));
    }
    renumber();
    endInsertRows();
  }
  int low = static_cast<int>(into.children.size());
  int high = -1;
  for (const auto& [to, unused] : diff.kept) {
    Item& item = *into.children[static_cast<std::size_t>(to)];
    const CategoryNode& node = *nodes[static_cast<std::size_t>(to)];
    CategoryTreeRow fresh = categoryTreeRowOf(node, figures);
    if (!(fresh == item.row)) {
      item.row = std::move(fresh);
      low = std::min(low, to);
      high = std::max(high, to);
    }
  }
  if (high >= 0) emit dataChanged(index(low, 0, parent), index(high, 0, parent));
  for (const auto& [to, unused] : diff.kept) {
    merge(*into.children[static_cast<std::size_t>(to)], nodes[static_cast<std::size_t>(to)]->sortedChildren(), figures);
  }
}

}  // namespace pv
