#include "ui/lists/row_controls_delegate.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <utility>

#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/lists/item_view_alive.h"

namespace pv {

RowControlsDelegate::RowControlsDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), view_(view) {
  view.setItemDelegate(this);
  view.setFrameShape(QFrame::NoFrame);
  view.viewport()->setBackgroundRole(QPalette::Window);  // as the page behind the rows
  view.setSelectionMode(QAbstractItemView::NoSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setFocusPolicy(Qt::TabFocus);  // as the rows' buttons took it
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.verticalScrollBar()->setSingleStep(20);  // a scroll area's step, as the widget rows scrolled
  view.viewport()->setMouseTracking(true);
  view.viewport()->installEventFilter(this);
  view.installEventFilter(this);
  connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followPointer(); });
  if (QItemSelectionModel* selection = view.selectionModel()) {
    connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
      if (!current.isValid() || focus_.index == current) return;
      // Up and Down keep the kind of control when the row has one.
      const std::vector<Control> here = controlsAt(current);
      const bool same = std::any_of(here.begin(), here.end(), [&](const Control& c) { return c.id == focus_.control; });
      setFocus({current, same ? focus_.control : (here.empty() ? kRow : here.front().id)});
    });
  }
}

RowControlsDelegate::~RowControlsDelegate() = default;

QRect RowControlsDelegate::rowArea(const QModelIndex&, const QRect& rect) const { return rect; }

bool RowControlsDelegate::rowActs(const QModelIndex&) const { return true; }

bool RowControlsDelegate::handOver(const QModelIndex& index) const { return rowActs(index); }

std::vector<RowControlsDelegate::Control> RowControlsDelegate::controlsAt(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const QRect rect = view_.visualRect(index);
  if (rect.isEmpty()) return {};
  return controls(index, rect);
}

QRect RowControlsDelegate::controlRect(const QModelIndex& index, int control) const {
  const QRect rect = view_.visualRect(index);
  if (rect.isEmpty() || !rect.intersects(view_.viewport()->rect())) return {};
  if (control == kRow) return rowArea(index, rect);
  for (const Control& each : controls(index, rect)) {
    if (each.id == control) return each.rect;
  }
  return {};
}

int RowControlsDelegate::focusedControl(const QModelIndex& index) const {
  return focus_.index.isValid() && focus_.index == index ? focus_.control : kRow;
}

QStyle::State RowControlsDelegate::controlState(const QModelIndex& index, int control) const {
  QStyle::State state = QStyle::State_None;
  if (hover_.is(index, control)) state |= QStyle::State_MouseOver;
  // Pressed, while the pointer stays on it (or has not moved since).
  if (pressed_.is(index, control) && (!hover_.index.isValid() || hover_ == pressed_)) state |= QStyle::State_Sunken;
  if (focus_.is(index, control) && view_.hasFocus()) state |= QStyle::State_HasFocus;
  return state;
}

RowControlsDelegate::Spot RowControlsDelegate::spotAt(const QPoint& at) const {
  const QModelIndex index = view_.indexAt(at);
  if (!index.isValid()) return {};
  const QRect rect = view_.visualRect(index);
  for (const Control& each : controls(index, rect)) {
    if (each.rect.contains(at)) return {index, each.id};
  }
  if (rowArea(index, rect).contains(at)) return {index, kRow};
  return {};
}

void RowControlsDelegate::repaint(const QModelIndex& index) const {
  if (index.isValid()) view_.viewport()->update(view_.visualRect(index));
}

void RowControlsDelegate::setHover(const Spot& spot) {
  if (spot == hover_) return;
  repaint(hover_.index);
  hover_ = spot;
  repaint(hover_.index);
  if (spot.index.isValid() && handOver(spot.index)) {
    view_.viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    view_.viewport()->unsetCursor();
  }
}

void RowControlsDelegate::followPointer() {
  QWidget* viewport = view_.viewport();
  setHover(viewport->underMouse() ? spotAt(viewport->mapFromGlobal(QCursor::pos())) : Spot{});
}

void RowControlsDelegate::setFocus(const Spot& spot) {
  if (spot == focus_) return;
  repaint(focus_.index);
  focus_ = spot;
  repaint(focus_.index);
}

void RowControlsDelegate::activate(const Spot& spot) {
  const QModelIndex index = spot.index;
  if (!index.isValid() || !activated_) return;
  if (spot.control == kRow && !rowActs(index)) return;
  activated_(index, spot.control);
}

bool RowControlsDelegate::step(bool forward) {
  QModelIndex index = focus_.index.isValid() ? QModelIndex(focus_.index) : view_.currentIndex();
  if (!index.isValid()) return false;
  std::vector<Control> here = controlsAt(index);
  const auto found = std::find_if(here.begin(), here.end(), [&](const Control& c) { return c.id == focus_.control; });
  const int size = static_cast<int>(here.size());
  int at = found == here.end() ? (forward ? -1 : size) : static_cast<int>(found - here.begin());
  at += forward ? 1 : -1;
  auto* tree = qobject_cast<QTreeView*>(&view_);
  while (at < 0 || at >= static_cast<int>(here.size())) {
    if (tree != nullptr) {
      index = forward ? tree->indexBelow(index) : tree->indexAbove(index);
    } else {
      index = index.siblingAtRow(index.row() + (forward ? 1 : -1));
    }
    if (!index.isValid()) return false;
    here = controlsAt(index);
    at = forward ? 0 : static_cast<int>(here.size()) - 1;
  }
  setFocus({index, here[static_cast<std::size_t>(at)].id});
  view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  view_.scrollTo(index);
  return true;
}

bool RowControlsDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (!itemViewAlive(view_)) return false;
  if (watched == view_.viewport()) return viewportEvent(event);
  if (watched == &view_) return viewEvent(event);
  return false;
}

bool RowControlsDelegate::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      setHover(spotAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
      break;
    case QEvent::Leave:
      setHover({});
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // a second click presses again, as on a button
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const Spot spot = spotAt(mouse->position().toPoint());
      pressed_ = spot;
      repaint(spot.index);
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const Spot was = std::exchange(pressed_, Spot{});
      repaint(was.index);
      if (was.index.isValid() && spotAt(mouse->position().toPoint()) == was) activate(was);
      break;
    }
    default:
      break;
  }
  return false;
}

bool RowControlsDelegate::viewEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::PaletteChange:
      repaintSymbols();
      view_.viewport()->update();
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
      if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
        return step(false);
      }
      if (key->key() == Qt::Key_Tab) return step(true);
      const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                         key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select;
      if (press && focus_.index.isValid() && focus_.control != kRow) {
        activate(focus_);
        return true;
      }
      return false;
    }
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const bool backwards = reason == Qt::BacktabFocusReason;
      QModelIndex index = view_.currentIndex();
      QAbstractItemModel* model = view_.model();
      if (!index.isValid() && model != nullptr && model->rowCount(view_.rootIndex()) > 0) {
        index = model->index(0, 0, view_.rootIndex());
        if (backwards) {
          // The last row shown, down the last expanded branch.
          auto* tree = qobject_cast<QTreeView*>(&view_);
          index = model->index(model->rowCount(view_.rootIndex()) - 1, 0, view_.rootIndex());
          while (tree != nullptr && tree->isExpanded(index) && model->rowCount(index) > 0) {
            index = model->index(model->rowCount(index) - 1, 0, index);
          }
        }
        view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      }
      if (reason == Qt::TabFocusReason || backwards || !focus_.index.isValid()) {
        const std::vector<Control> here = controlsAt(index);
        setFocus({index, here.empty() ? kRow : (backwards ? here.back().id : here.front().id)});
      }
      repaint(focus_.index);
      return false;
    }
    case QEvent::FocusOut:
      repaint(focus_.index);
      return false;
    default:
      return false;
  }
}

bool RowControlsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::ToolTip) {
    for (const Control& each : controls(index, option.rect)) {
      if (!each.rect.contains(event->pos()) || each.toolTip.isEmpty()) continue;
      QToolTip::showText(event->globalPos(), plainAutoText(each.toolTip), view->viewport(), each.rect);
      return true;
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace pv
