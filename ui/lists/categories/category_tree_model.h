// The category tree of the categories page as an item model: one item per
// path, children sorted as the tree sorts them, each with its budget figure.
// A new list or new figures are applied level by level as a diff, so the
// items that stay keep their indexes and a view its expansion and scroll
// position. UI thread only.
#pragma once

#include <QAbstractItemModel>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

#include "core/budget_figures.h"
#include "database/tables/categories_table.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

struct CategoryNode;

struct CategoryTreeRow {
  QString path;   // the full path up to this level
  QString name;   // this level's segment, what the row shows
  int depth = 0;  // 0 for top-level paths
  std::optional<Category> category{};  // none for a path row
  std::optional<BudgetFigure> figure{};
  std::optional<QString> periodShortLabel{};  // none for monthly figures
  friend bool operator==(const CategoryTreeRow&, const CategoryTreeRow&) = default;
};

class CategoryTreeModel final : public QAbstractItemModel {
 public:
  explicit CategoryTreeModel(QObject* parent = nullptr);
  ~CategoryTreeModel() override;

  // The tree of `categories` with the figures of `figures` by path (null:
  // blank budget cells).
  void setCategories(const std::vector<Category>& categories, const BudgetFigures* figures);
  // What every row's second line and budget cell read: whether more than one
  // portfolio exists, the active one's name, the base currency's style.
  void setPresentation(bool manyPortfolios, const QString& portfolioName, const MoneyStyle& style);

  [[nodiscard]] bool manyPortfolios() const noexcept { return manyPortfolios_; }
  [[nodiscard]] const QString& portfolioName() const noexcept { return portfolioName_; }
  // Null for an invalid index.
  [[nodiscard]] const CategoryTreeRow* rowAt(const QModelIndex& index) const;
  // Invalid when no item has the path.
  [[nodiscard]] QModelIndex indexOf(const QString& path) const;
  // The code and, with many portfolios, where the category is available;
  // empty when neither shows.
  [[nodiscard]] QString subtitleOf(const CategoryTreeRow& row) const;
  // The budget cell's text, empty when blank.
  [[nodiscard]] QString budgetTextOf(const CategoryTreeRow& row) const;

  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  struct Item;
  [[nodiscard]] Item* itemOf(const QModelIndex& index) const;
  [[nodiscard]] QModelIndex indexOfItem(const Item& item) const;
  void merge(Item& into, const std::vector<const CategoryNode*>& nodes, const BudgetFigures* figures);
  void changedBelow(const QModelIndex& parent);

  std::unique_ptr<Item> root_;
  QHash<QString, Item*> byPath_;
  bool manyPortfolios_ = false;
  QString portfolioName_;
  MoneyStyle style_;
};

}  // namespace pv
