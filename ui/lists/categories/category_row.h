// One row of the categories page: toggle, segment name, the code and
// availability line, the budget cell and the actions, as icon buttons in
// wide rows or one overflow menu in rows narrower than 520 pixels. UI
// thread only.
#pragma once

#include <QFrame>

#include <functional>
#include <optional>

#include "ui/lists/categories/category_tree.h"

class QMenu;
class QToolButton;
class QWidget;

namespace pv {

struct MoneyStyle;

struct CategoryRowParts {
  CategoryRowData data;
  bool manyPortfolios = false;
  QString portfolioName{};  // the active portfolio's
  std::function<void()> toggle{};  // only with children
  std::function<void()> addSubcategory{};
  std::function<void()> edit{};  // only with a category
  std::function<void()> remove{};  // only with a category
  std::function<void(bool pinned)> setPinned{};  // only with a category
};

class CategoryRow final : public QFrame {
 public:
  CategoryRow(CategoryRowParts parts, const MoneyStyle& style, QWidget* parent = nullptr);

  [[nodiscard]] bool compact() const noexcept { return compact_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void fillMenu(QMenu& menu);

  CategoryRowParts parts_;
  bool compact_ = false;
  QWidget* budget_;
  QWidget* buttons_;
  QToolButton* overflow_;
};

// "45.00 / 100.00 /wk": the budget cell's text, empty when blank.
[[nodiscard]] QString budgetCellText(const BudgetCellData& cell, const std::optional<QString>& shortLabel,
                                     const MoneyStyle& style);

}  // namespace pv
