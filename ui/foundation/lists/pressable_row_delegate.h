// A delegate whose rows hold painted buttons: it follows the pointer over
// them, presses them as buttons are pressed (down on one, up on the same
// one) and shows their tooltips. What the controls are and where they stand
// is the subclass's. UI thread only.
#pragma once

#include <QAbstractItemDelegate>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>

class QAbstractItemView;

namespace pv {

class PressableRowDelegate : public QAbstractItemDelegate {
 public:
  // Told of a pressed control with the rectangle it is drawn in.
  using Pressed = std::function<void(const QModelIndex& index, const QString& control, const QRect& drawnAt)>;

  // `rowControl`: the name of a press on a row outside its buttons, which
  // counts when it is let go anywhere on the row; empty when such a press
  // does nothing.
  PressableRowDelegate(QAbstractItemView& view, QString rowControl, Pressed pressed);

  // Where `control` of the row at `index` is drawn in the view's viewport;
  // empty when the row has no such control or is not laid out.
  [[nodiscard]] virtual QRect controlRect(const QModelIndex& index, const QString& control) const = 0;

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  // The pointer leaving the viewport, and a press let go off its row,
  // which the view does not pass on.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The control under `point` of the viewport in the row at `index`, or
  // the row control (or none) outside them.
  [[nodiscard]] virtual QString controlAt(const QModelIndex& index, const QPoint& point) const = 0;
  // The tooltip of a control; none by default.
  [[nodiscard]] virtual QString tipOf(const QModelIndex& index, const QString& control) const;

  [[nodiscard]] bool hovered(const QModelIndex& index, const QString& control) const;
  [[nodiscard]] bool pressedDown(const QModelIndex& index, const QString& control) const;
  [[nodiscard]] QAbstractItemView& view() const noexcept { return view_; }
  // The focus frame around `rect` of the current row, once the keyboard
  // moved it there, on `background`.
  void paintKeyboardFocus(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                          const QColor& background) const;

 private:
  void setHovered(const QModelIndex& index, const QString& control);

  QAbstractItemView& view_;
  QString rowControl_;
  Pressed pressed_;
  QPersistentModelIndex hoveredIndex_;
  QString hoveredControl_;
  QPersistentModelIndex pressedIndex_;
  QString pressedControl_;
  bool pressedInside_ = false;  // the pointer is still on the pressed control
};

}  // namespace pv
