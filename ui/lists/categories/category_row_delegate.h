// Paints the rows of the categories tree as the page's rows look: the
// toggle (or its space), the segment name and the code and availability
// line, the budget cell with its bar, and the actions, as icon buttons in
// wide rows or one overflow menu in rows narrower than 520 pixels, with a
// divider under every row but the last. The row is at least 52 pixels high
// and indented by 8 + 24 per level. UI thread only.
#pragma once

#include <QIcon>

#include <memory>

#include "ui/lists/row_controls_delegate.h"

class QFrame;
class QProgressBar;
class QToolButton;
class QTreeView;

namespace pv {

class CategoryTreeModel;
template <class Widget>
class PaintPrototype;

enum class CategoryControl : int { toggle = 1, addSubcategory, available, edit, remove, menu };

class CategoryRowDelegate final : public RowControlsDelegate {
 public:
  // Paints the rows `model` gives `view`; both outlive the delegate's use.
  CategoryRowDelegate(QTreeView& view, const CategoryTreeModel& model);
  ~CategoryRowDelegate() override;

  using RowControlsDelegate::controlRect;
  [[nodiscard]] QRect controlRect(const QModelIndex& index, CategoryControl control) const {
    return RowControlsDelegate::controlRect(index, static_cast<int>(control));
  }
  // Rows narrower than this show one menu instead of the buttons.
  static constexpr int kCompactBelow = 520;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  [[nodiscard]] std::vector<Control> controls(const QModelIndex& index, const QRect& rect) const override;
  [[nodiscard]] QRect rowArea(const QModelIndex& index, const QRect& rect) const override;
  [[nodiscard]] bool rowActs(const QModelIndex& index) const override;
  void repaintSymbols() override;

 private:
  struct Geometry;
  [[nodiscard]] Geometry geometryOf(const QModelIndex& index, const QRect& rect) const;
  // Without the divider.
  [[nodiscard]] int rowHeight(const QFont& font) const;
  [[nodiscard]] const PaintPrototype<QToolButton>& buttonOf(const QModelIndex& index, CategoryControl control) const;

  QTreeView& tree_;
  const CategoryTreeModel& model_;
  PaintPrototype<QToolButton>* open_;
  PaintPrototype<QToolButton>* shut_;
  PaintPrototype<QToolButton>* addSubcategory_;
  PaintPrototype<QToolButton>* pinned_;
  PaintPrototype<QToolButton>* everywhere_;
  PaintPrototype<QToolButton>* edit_;
  PaintPrototype<QToolButton>* remove_;
  PaintPrototype<QToolButton>* menu_;
  PaintPrototype<QProgressBar>* bar_;
  PaintPrototype<QFrame>* divider_;
};

}  // namespace pv
