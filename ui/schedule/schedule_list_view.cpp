#include "ui/schedule/schedule_list_view.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_actions.h"

namespace pv {
namespace {

constexpr int kSpinnerTickMs = 80;

void tellFailure(QWidget* context, std::exception_ptr failure) {
  if (SnackBarHost* host = nearestSnackBarHost(context)) {
    (void)showFailureSnackBarOnce(*host, classifyFault(failure).message());
  }
}

}  // namespace

ScheduleListView::ScheduleListView(StateContainer& state, QWidget* parent)
    : QListView(parent), state_(state), model_(new ScheduleListModel(this)), spinner_(new QTimer(this)) {
  setObjectName(QStringLiteral("schedule-list"));
  setModel(model_);
  delegate_ = new ScheduleRowDelegate(*this);
  setItemDelegate(delegate_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The rows stand on the page's own background, as the row widgets did.
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setMouseTracking(true);

  spinner_->setInterval(kSpinnerTickMs);
  connect(spinner_, &QTimer::timeout, this, [this] {
    ++spinnerStep_;
    for (const qint64 id : model_->postingIds()) repaintRow(model_->indexOf(id));
  });
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    currentBeforeReset_.reset();
    if (const QModelIndex current = currentIndex(); current.isValid()) {
      currentBeforeReset_ = model_->item(current.row()).schedule.id;
    }
    scrollBeforeReset_ = verticalScrollBar()->value();
    hovered_.reset();
    pressed_.reset();
  });
  // Connected after the view's own handler: the rows are reset by now.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    executeDelayedItemsLayout();
    if (currentBeforeReset_) {
      const QModelIndex again = model_->indexOf(*currentBeforeReset_);
      if (again.isValid()) selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
    }
    verticalScrollBar()->setValue(scrollBeforeReset_);
    followPosting();
  });
}

ScheduleListView::~ScheduleListView() = default;

void ScheduleListView::setItems(std::vector<ScheduleListItem> items) { model_->setItems(std::move(items)); }

QRect ScheduleListView::controlRect(const QModelIndex& index, ScheduleRowControl control) const {
  return rowGeometry(index).rectOf(control);
}

ScheduleRowGeometry ScheduleListView::rowGeometry(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  return delegate_->geometry(visualRect(index), index);
}

bool ScheduleListView::controlEnabled(const QModelIndex& index, ScheduleRowControl control) const {
  if (!index.isValid()) return false;
  // Nothing to skip on a schedule that runs once.
  return control != ScheduleRowControl::skip || !model_->item(index.row()).look.once;
}

bool ScheduleListView::hovered(const QModelIndex& index, ScheduleRowControl control) const {
  return hovered_ && hovered_->row == index && hovered_->control == control;
}

bool ScheduleListView::pressed(const QModelIndex& index, ScheduleRowControl control) const {
  return pressed_ && pressed_->row == index && pressed_->control == control;
}

bool ScheduleListView::focused(const QModelIndex& index, ScheduleRowControl control) const {
  return hasFocus() && focusedControl_ == control && index == currentIndex();
}

std::optional<ScheduleListView::Target> ScheduleListView::targetAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return std::nullopt;
  const std::optional<ScheduleRowControl> control = rowGeometry(index).controlAt(point);
  if (!control) return std::nullopt;
  return Target{QPersistentModelIndex(index), *control};
}

std::vector<ScheduleRowControl> ScheduleListView::enabledControls(const QModelIndex& index) const {
  std::vector<ScheduleRowControl> controls;
  for (const auto& [control, rect] : rowGeometry(index).controls) {
    if (controlEnabled(index, control)) controls.push_back(control);
  }
  return controls;
}

void ScheduleListView::repaintRow(const QModelIndex& index) {
  if (index.isValid()) viewport()->update(visualRect(index));
}

void ScheduleListView::setHovered(std::optional<Target> target) {
  if (target == hovered_) return;
  if (hovered_) repaintRow(hovered_->row);
  hovered_ = std::move(target);
  if (hovered_) repaintRow(hovered_->row);
}

void ScheduleListView::mousePressEvent(QMouseEvent* event) {
  const std::optional<Target> hit = targetAt(event->position().toPoint());
  // A press is no keyboard focus on a button, as with the button widgets.
  focusedControl_.reset();
  QListView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !hit || !controlEnabled(hit->row, hit->control)) return;
  pressed_ = hit;
  repaintRow(hit->row);
}

void ScheduleListView::mouseMoveEvent(QMouseEvent* event) {
  QListView::mouseMoveEvent(event);
  std::optional<Target> hit = targetAt(event->position().toPoint());
  if (hit && !controlEnabled(hit->row, hit->control)) hit.reset();
  setHovered(std::move(hit));
}

void ScheduleListView::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<Target> was = std::exchange(pressed_, std::nullopt);
  QListView::mouseReleaseEvent(event);
  if (!was) return;
  repaintRow(was->row);
  const std::optional<Target> hit = targetAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && hit == was && was->row.isValid()) activate(was->row, was->control);
}

void ScheduleListView::leaveEvent(QEvent* event) {
  QListView::leaveEvent(event);
  setHovered(std::nullopt);
}

void ScheduleListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // A row's buttons may have moved or gone (Skip, Edit and Delete into the menu).
  setHovered(std::nullopt);
}

void ScheduleListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Select: {
      const QModelIndex current = currentIndex();
      if (current.isValid() && focusedControl_ && !controlRect(current, *focusedControl_).isEmpty() &&
          controlEnabled(current, *focusedControl_)) {
        activate(current, *focusedControl_);
        event->accept();
        return;
      }
      break;
    }
    default: break;
  }
  QListView::keyPressEvent(event);
}

void ScheduleListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  if (model_->rowCount() == 0) return;
  const bool forward = event->reason() == Qt::TabFocusReason;
  if (!forward && event->reason() != Qt::BacktabFocusReason) return;
  // Tabbing in lands on the first button of the row (Shift+Tab on the last).
  QModelIndex row = currentIndex();
  if (!row.isValid()) row = model_->index(forward ? 0 : model_->rowCount() - 1);
  selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  const std::vector<ScheduleRowControl> controls = enabledControls(row);
  focusedControl_.reset();
  if (!controls.empty()) focusedControl_ = forward ? controls.front() : controls.back();
  scrollTo(row);
  repaintRow(row);
}

void ScheduleListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  repaintRow(currentIndex());
}

bool ScheduleListView::focusNextPrevChild(bool next) {
  if (hasFocus() && moveFocus(next)) return true;
  repaintRow(currentIndex());
  focusedControl_.reset();
  return QListView::focusNextPrevChild(next);
}

bool ScheduleListView::moveFocus(bool next) {
  QModelIndex row = currentIndex();
  if (!row.isValid()) return false;
  std::vector<ScheduleRowControl> controls = enabledControls(row);
  const auto found =
      focusedControl_ ? std::find(controls.begin(), controls.end(), *focusedControl_) : controls.end();
  int at = found == controls.end() ? (next ? -1 : static_cast<int>(controls.size()))
                                   : static_cast<int>(found - controls.begin());
  at += next ? 1 : -1;
  while (at < 0 || at >= static_cast<int>(controls.size())) {
    const int other = row.row() + (next ? 1 : -1);
    if (other < 0 || other >= model_->rowCount()) return false;
    repaintRow(row);
    row = model_->index(other);
    controls = enabledControls(row);
    at = next ? 0 : static_cast<int>(controls.size()) - 1;
  }
  focusedControl_ = controls[static_cast<std::size_t>(at)];
  if (row != currentIndex()) selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
  scrollTo(row);
  repaintRow(row);
  return true;
}

void ScheduleListView::activate(const QModelIndex& index, ScheduleRowControl control) {
  // A copy: the rows may change while the action runs.
  const ScheduleListItem row = model_->item(index.row());
  switch (control) {
    case ScheduleRowControl::post: postNow(row); break;
    case ScheduleRowControl::enter: enter(row); break;
    case ScheduleRowControl::skip: skip(row); break;
    case ScheduleRowControl::edit: edit(row); break;
    case ScheduleRowControl::remove: remove(row); break;
    case ScheduleRowControl::menu: showMenu(index); break;
  }
}

void ScheduleListView::postNow(const ScheduleListItem& row) {
  const qint64 id = row.schedule.id;
  const std::optional<int> run = model_->startPosting(id);
  if (!run) return;
  followPosting();
  QFuture<bool> running;
  try {
    running = postScheduleNow(QPointer<QWidget>(this), state_, row.schedule, row.look.payeeName);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  whenFinished(this, running, [this, id, token = *run](const QFuture<bool>&) {
    model_->endPosting(id, token);
    followPosting();
  });
}

void ScheduleListView::enter(const ScheduleListItem& row) {
  (void)enterScheduleIntoRegister(QPointer<QWidget>(this), state_, row.schedule, row.look.payeeName);
}

void ScheduleListView::skip(const ScheduleListItem& row) {
  // A press while a skip runs is dropped; the flag is reset however it ends.
  if (row.look.once) return;
  const qint64 id = row.schedule.id;
  const std::optional<int> run = model_->startSkipping(id);
  if (!run) return;
  QFuture<int> running;
  try {
    running = skipScheduleNext(QPointer<QWidget>(this), state_, row.schedule);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture<int>(std::current_exception());
  }
  whenFinished(this, running, [this, id, token = *run](const QFuture<int>&) { model_->endSkipping(id, token); });
}

void ScheduleListView::edit(const ScheduleListItem& row) {
  (void)editSchedule(QPointer<QWidget>(this), state_, row.schedule);
}

void ScheduleListView::remove(const ScheduleListItem& row) {
  QPointer<QWidget> self(this);
  QFuture<void> running;
  try {
    running = deleteSchedule(self, state_, row.schedule, row.look.payeeName);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  whenFinished(running, [self](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended); failure && !self.isNull()) tellFailure(self, failure);
  });
}

void ScheduleListView::showMenu(const QModelIndex& index) {
  const qint64 id = model_->item(index.row()).schedule.id;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("schedule-row-menu-items"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Each item acts on the schedule as listed when it is chosen.
  const auto item = [this, menu, id](const char* name, ScheduleRowControl control) {
    QAction* action = menu->addAction(scheduleRowControlLabel(control));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, id, control] {
      if (const QModelIndex at = model_->indexOf(id); at.isValid()) activate(at, control);
    });
    return action;
  };
  item("schedule-row-menu-skip", ScheduleRowControl::skip)->setEnabled(controlEnabled(index, ScheduleRowControl::skip));
  item("schedule-row-menu-edit", ScheduleRowControl::edit);
  item("schedule-row-menu-delete", ScheduleRowControl::remove);
  menu->popup(viewport()->mapToGlobal(controlRect(index, ScheduleRowControl::menu).bottomLeft()));
}

void ScheduleListView::followPosting() {
  const bool any = !model_->postingIds().empty();
  if (any && !spinner_->isActive()) spinner_->start();
  if (!any) spinner_->stop();
}

}  // namespace pv
