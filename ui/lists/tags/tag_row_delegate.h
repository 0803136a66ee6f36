// Paints the rows of the tags list as the page's rows look: the tag's colour
// as a filled circle of radius 12, its name, and the edit and delete
// buttons at the end, with a divider between rows and 8 pixels above and
// below the list. UI thread only.
#pragma once

#include "ui/lists/row_controls_delegate.h"

class QFrame;
class QListView;
class QToolButton;

namespace pv {

template <class Widget>
class PaintPrototype;
class TagListModel;

enum class TagControl : int { edit = 1, remove };

class TagRowDelegate final : public RowControlsDelegate {
 public:
  // Paints the rows `model` gives `view`; both outlive the delegate's use.
  TagRowDelegate(QListView& view, const TagListModel& model);
  ~TagRowDelegate() override;

  using RowControlsDelegate::controlRect;
  [[nodiscard]] QRect controlRect(const QModelIndex& index, TagControl control) const {
    return RowControlsDelegate::controlRect(index, static_cast<int>(control));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  [[nodiscard]] std::vector<Control> controls(const QModelIndex& index, const QRect& rect) const override;
  [[nodiscard]] QRect rowArea(const QModelIndex& index, const QRect& rect) const override;
  [[nodiscard]] bool handOver(const QModelIndex& index) const override;

 private:
  struct Geometry;
  [[nodiscard]] Geometry geometryOf(const QModelIndex& index, const QRect& rect) const;
  [[nodiscard]] int contentHeight(const QFont& font) const;

  QListView& list_;
  const TagListModel& model_;
  PaintPrototype<QToolButton>* edit_;
  PaintPrototype<QToolButton>* remove_;
  PaintPrototype<QFrame>* divider_;
};

}  // namespace pv
