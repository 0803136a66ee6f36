#include "ui/foundation/lists/pressable_row_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <utility>

#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/item_view_alive.h"

namespace pv {

PressableRowDelegate::PressableRowDelegate(QAbstractItemView& view, QString rowControl, Pressed pressed)
    : QAbstractItemDelegate(&view), view_(view), rowControl_(std::move(rowControl)), pressed_(std::move(pressed)) {
  view.viewport()->installEventFilter(this);
}

bool PressableRowDelegate::hovered(const QModelIndex& index, const QString& control) const {
  return !control.isEmpty() && hoveredIndex_ == index && hoveredControl_ == control;
}

bool PressableRowDelegate::pressedDown(const QModelIndex& index, const QString& control) const {
  return !control.isEmpty() && pressedInside_ && pressedIndex_ == index && pressedControl_ == control;
}

QString PressableRowDelegate::tipOf(const QModelIndex&, const QString&) const { return {}; }

void PressableRowDelegate::setHovered(const QModelIndex& index, const QString& control) {
  if (hoveredIndex_ == index && hoveredControl_ == control) return;
  if (hoveredIndex_.isValid()) view_.update(hoveredIndex_);
  hoveredIndex_ = index;
  hoveredControl_ = control;
  if (index.isValid()) view_.update(index);
}

bool PressableRowDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (!itemViewAlive(view_) || watched != view_.viewport()) return false;
  if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) setHovered(QModelIndex(), QString());
  if (event->type() == QEvent::MouseButtonRelease && pressedIndex_.isValid()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (view_.indexAt(mouse->position().toPoint()) != pressedIndex_) {
      view_.update(pressedIndex_);
      pressedIndex_ = QPersistentModelIndex();
      pressedControl_.clear();
    }
  }
  return false;
}

bool PressableRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                       const QModelIndex& index) {
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse == nullptr) return false;
  const QString control = controlAt(index, mouse->position().toPoint());
  switch (event->type()) {
    case QEvent::MouseMove:
      // A pressed button looks pressed while the pointer is on it.
      if (pressedIndex_.isValid() && pressedInside_ != (pressedIndex_ == index && pressedControl_ == control)) {
        pressedInside_ = !pressedInside_;
        view_.update(pressedIndex_);
      }
      setHovered(index, control);
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The second press of a double click presses again, as on a button.
      // The view goes on to make the row its current one.
      if (mouse->button() != Qt::LeftButton) return false;
      pressedIndex_ = index;
      pressedControl_ = control;
      pressedInside_ = true;
      view_.update(index);
      return false;
    case QEvent::MouseButtonRelease: {
      if (mouse->button() != Qt::LeftButton) return false;
      const QString pressedControl = std::exchange(pressedControl_, QString());
      const QPersistentModelIndex pressedIndex = std::exchange(pressedIndex_, QPersistentModelIndex());
      view_.update(index);
      if (pressedIndex != index || pressedControl.isEmpty()) return false;
      if (pressedControl != rowControl_ && control != pressedControl) return false;
      // Told last: what it does may open a dialog of its own.
      if (pressed_) pressed_(index, pressedControl, controlRect(index, pressedControl));
      return true;
    }
    default:
      return false;
  }
}

bool PressableRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem&,
                                     const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || view == nullptr) return false;
  const QString control = controlAt(index, event->pos());
  const QString tip = control.isEmpty() ? QString() : tipOf(index, control);
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  QToolTip::showText(event->globalPos(), plainAutoText(tip), view->viewport(), controlRect(index, control));
  return true;
}

void PressableRowDelegate::paintKeyboardFocus(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                                              const QColor& background) const {
  if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange) ||
      !view_.hasFocus()) {
    return;
  }
  const QWidget& surface = *view_.viewport();
  QStyleOptionFocusRect focus;
  focus.initFrom(&surface);
  focus.state = option.state;
  focus.rect = rect;
  focus.backgroundColor = background;
  surface.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, &surface);
}

}  // namespace pv
