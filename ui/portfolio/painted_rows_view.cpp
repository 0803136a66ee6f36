#include "ui/portfolio/painted_rows_view.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionToolButton>

#include <algorithm>

namespace pv {
namespace {

// As QToolButton sets up its option with auto-raise and only an icon.
QStyleOptionToolButton rowButtonOption(const QWidget& view, const QIcon& icon, int iconSize) {
  QStyleOptionToolButton option;
  option.initFrom(&view);
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
  option.state |= QStyle::State_AutoRaise | QStyle::State_Raised;
  option.iconSize = QSize(iconSize, iconSize);
  option.icon = icon;
  option.toolButtonStyle = Qt::ToolButtonIconOnly;
  option.arrowType = Qt::NoArrow;
  option.subControls = QStyle::SC_ToolButton;
  option.activeSubControls = QStyle::SC_None;
  option.features = QStyleOptionToolButton::None;
  option.font = view.font();
  return option;
}

}  // namespace

QSize rowButtonSize(const QWidget& view, int iconSize) {
  QStyleOptionToolButton option = rowButtonOption(view, QIcon(), iconSize);
  option.rect.setSize(option.iconSize);
  return view.style()->sizeFromContents(QStyle::CT_ToolButton, &option, option.iconSize, &view);
}

void paintRowButton(QPainter& painter, const PaintedRowsView& view, const QModelIndex& index, int control,
                    const QRect& rect, const QIcon& icon, int iconSize) {
  QStyleOptionToolButton option = rowButtonOption(view, icon, iconSize);
  option.rect = rect;
  if (!view.controlEnabled(index, control)) {
    option.state &= ~QStyle::State_Enabled;
  } else {
    if (view.hovered(index, control)) option.state |= QStyle::State_MouseOver;
    if (view.pressed(index, control)) {
      option.state |= QStyle::State_Sunken;
      option.state &= ~QStyle::State_Raised;
      option.activeSubControls = QStyle::SC_ToolButton;
    }
  }
  if (view.focused(index, control)) option.state |= QStyle::State_HasFocus;
  view.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &view);
}

PaintedRowsView::PaintedRowsView(QWidget* parent) : QListView(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The rows stand on the page's own background, as the row widgets did.
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setMouseTracking(true);
}

PaintedRowsView::~PaintedRowsView() = default;

void PaintedRowsView::setModel(QAbstractItemModel* model) {
  disconnect(aboutToReset_);
  disconnect(reset_);
  QListView::setModel(model);
  if (model == nullptr) return;
  aboutToReset_ = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    currentBeforeReset_.reset();
    if (const QModelIndex current = currentIndex(); current.isValid()) currentBeforeReset_ = keyOf(current);
    scrollBeforeReset_ = verticalScrollBar()->value();
    hovered_.reset();
    pressed_.reset();
  });
  // Connected after the view's own handler: the rows are reset by now.
  reset_ = connect(model, &QAbstractItemModel::modelReset, this, [this] {
    executeDelayedItemsLayout();
    if (currentBeforeReset_) {
      const QModelIndex again = indexOfKey(*currentBeforeReset_);
      if (again.isValid()) selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
    }
    verticalScrollBar()->setValue(scrollBeforeReset_);
  });
}

bool PaintedRowsView::controlEnabled(const QModelIndex& index, int) const { return index.isValid(); }

void PaintedRowsView::rowClicked(const QModelIndex&) {}

bool PaintedRowsView::hovered(const QModelIndex& index, int control) const {
  return hovered_ && hovered_->row == index && hovered_->control == control;
}

bool PaintedRowsView::pressed(const QModelIndex& index, int control) const {
  return pressed_ && pressed_->row == index && pressed_->control == control;
}

bool PaintedRowsView::focused(const QModelIndex& index, int control) const {
  return hasFocus() && focusedControl_ == control && index == currentIndex();
}

std::optional<PaintedRowsView::Target> PaintedRowsView::targetAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return std::nullopt;
  for (const auto& [control, rect] : controlsOf(index)) {
    if (rect.contains(point)) return Target{QPersistentModelIndex(index), control};
  }
  return std::nullopt;
}

std::vector<int> PaintedRowsView::enabledControls(const QModelIndex& index) const {
  std::vector<int> controls;
  for (const auto& [control, rect] : controlsOf(index)) {
    if (controlEnabled(index, control)) controls.push_back(control);
  }
  return controls;
}

void PaintedRowsView::repaintRow(const QModelIndex& index) {
  if (index.isValid()) viewport()->update(visualRect(index));
}

void PaintedRowsView::reveal(const QModelIndex& index) {
  scrollTo(index);
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(this)) continue;
    const QRect row = visualRect(index);
    const QPoint centre = viewport()->mapTo(area->widget(), row.center());
    area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
    return;
  }
}

void PaintedRowsView::setHovered(std::optional<Target> target) {
  if (target == hovered_) return;
  if (hovered_) repaintRow(hovered_->row);
  hovered_ = std::move(target);
  if (hovered_) repaintRow(hovered_->row);
  viewport()->setCursor(hovered_ ? Qt::ArrowCursor : rowCursor_);
}

void PaintedRowsView::setRowCursor(Qt::CursorShape shape) {
  rowCursor_ = shape;
  if (!hovered_) viewport()->setCursor(shape);
}

void PaintedRowsView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::optional<Target> hit = targetAt(at);
  // A press gives no button the keyboard focus, as with button widgets.
  focusedControl_.reset();
  QListView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (!hit) {
    pressedRow_ = QPersistentModelIndex(indexAt(at));
    return;
  }
  if (!controlEnabled(hit->row, hit->control)) return;
  pressed_ = hit;
  repaintRow(hit->row);
}

void PaintedRowsView::mouseMoveEvent(QMouseEvent* event) {
  QListView::mouseMoveEvent(event);
  std::optional<Target> hit = targetAt(event->position().toPoint());
  if (hit && !controlEnabled(hit->row, hit->control)) hit.reset();
  setHovered(std::move(hit));
}

void PaintedRowsView::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<Target> was = std::exchange(pressed_, std::nullopt);
  const QPersistentModelIndex row = std::exchange(pressedRow_, QPersistentModelIndex());
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const std::optional<Target> hit = targetAt(at);
  if (was) {
    repaintRow(was->row);
    if (hit == was && was->row.isValid()) activate(was->row, was->control);
    return;
  }
  if (row.isValid() && !hit && indexAt(at) == row) rowClicked(row);
}

void PaintedRowsView::leaveEvent(QEvent* event) {
  QListView::leaveEvent(event);
  setHovered(std::nullopt);
}

void PaintedRowsView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // The buttons may have moved with the width.
  setHovered(std::nullopt);
}

void PaintedRowsView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Select: {
      const QModelIndex current = currentIndex();
      if (!current.isValid() || !focusedControl_) break;
      const std::vector<int> controls = enabledControls(current);
      if (std::find(controls.begin(), controls.end(), *focusedControl_) == controls.end()) break;
      activate(current, *focusedControl_);
      event->accept();
      return;
    }
    default: break;
  }
  QListView::keyPressEvent(event);
}

void PaintedRowsView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  QAbstractItemModel* rows = model();
  if (rows == nullptr || rows->rowCount() == 0) return;
  const bool forward = event->reason() == Qt::TabFocusReason;
  if (!forward && event->reason() != Qt::BacktabFocusReason) return;
  // Tabbing in lands on the row's first button (Shift+Tab on the last).
  QModelIndex row = currentIndex();
  if (!row.isValid()) row = rows->index(forward ? 0 : rows->rowCount() - 1, 0);
  selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  const std::vector<int> controls = enabledControls(row);
  focusedControl_.reset();
  if (!controls.empty()) focusedControl_ = forward ? controls.front() : controls.back();
  reveal(row);
  repaintRow(row);
}

void PaintedRowsView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  repaintRow(currentIndex());
}

bool PaintedRowsView::focusNextPrevChild(bool next) {
  if (hasFocus() && moveFocus(next)) return true;
  repaintRow(currentIndex());
  focusedControl_.reset();
  return QListView::focusNextPrevChild(next);
}

bool PaintedRowsView::moveFocus(bool next) {
  QAbstractItemModel* rows = model();
  QModelIndex row = currentIndex();
  if (rows == nullptr || !row.isValid()) return false;
  std::vector<int> controls = enabledControls(row);
  const auto found = focusedControl_ ? std::find(controls.begin(), controls.end(), *focusedControl_) : controls.end();
  int at = found == controls.end() ? (next ? -1 : static_cast<int>(controls.size()))
                                   : static_cast<int>(found - controls.begin());
  at += next ? 1 : -1;
  while (at < 0 || at >= static_cast<int>(controls.size())) {
    const int other = row.row() + (next ? 1 : -1);
    if (other < 0 || other >= rows->rowCount()) return false;
    repaintRow(row);
    row = rows->index(other, 0);
    controls = enabledControls(row);
    at = next ? 0 : static_cast<int>(controls.size()) - 1;
  }
  focusedControl_ = controls[static_cast<std::size_t>(at)];
  if (row != currentIndex()) selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  reveal(row);
  repaintRow(row);
  return true;
}

}  // namespace pv
