// The schedule list: one painted row per schedule (ScheduleRowDelegate)
// over a ScheduleListModel, and the actions of each row's buttons: post
// now, enter into the register, skip, edit, delete, and the menu that holds
// the last three in a narrow row. A row runs one post and one skip at a
// time. The buttons are pressed with the mouse, or with the keyboard: Tab
// and Shift+Tab go from button to button through the rows, as they did
// when each was a widget, and Space or Enter presses the one with the focus.
// UI thread only.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "ui/schedule/schedule_list_model.h"
#include "ui/schedule/schedule_row_delegate.h"

class QMenu;
class QTimer;

namespace pv {

class StateContainer;

// objectName "schedule-list". The menu is "schedule-row-menu-items" with
// the items "schedule-row-menu-skip", "-edit" and "-delete".
class ScheduleListView final : public QListView {
 public:
  explicit ScheduleListView(StateContainer& state, QWidget* parent = nullptr);
  ~ScheduleListView() override;

  void setItems(std::vector<ScheduleListItem> items);
  [[nodiscard]] const ScheduleListModel& rows() const noexcept { return *model_; }

  // Where the row draws the control, in the viewport's coordinates; empty
  // when the row does not show it now (Skip, Edit and Delete in a narrow
  // row, the menu in a wide one, Post now while it runs).
  [[nodiscard]] QRect controlRect(const QModelIndex& index, ScheduleRowControl control) const;
  // Where the row draws each of its parts, in the viewport's coordinates.
  [[nodiscard]] ScheduleRowGeometry rowGeometry(const QModelIndex& index) const;
  [[nodiscard]] bool controlEnabled(const QModelIndex& index, ScheduleRowControl control) const;
  [[nodiscard]] bool wideRows() const { return viewport()->width() >= kScheduleRowWideWidth; }

  // What the delegate draws raised, pressed or with the focus ring.
  [[nodiscard]] bool hovered(const QModelIndex& index, ScheduleRowControl control) const;
  [[nodiscard]] bool pressed(const QModelIndex& index, ScheduleRowControl control) const;
  [[nodiscard]] bool focused(const QModelIndex& index, ScheduleRowControl control) const;
  // Turns of the spinner drawn in place of Post now, in steps of 30 degrees.
  [[nodiscard]] int spinnerStep() const noexcept { return spinnerStep_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Target {
    QPersistentModelIndex row;
    ScheduleRowControl control = ScheduleRowControl::post;
    friend bool operator==(const Target&, const Target&) = default;
  };
  [[nodiscard]] std::optional<Target> targetAt(const QPoint& point) const;
  [[nodiscard]] std::vector<ScheduleRowControl> enabledControls(const QModelIndex& index) const;
  bool moveFocus(bool next);
  void setHovered(std::optional<Target> target);
  void repaintRow(const QModelIndex& index);
  void activate(const QModelIndex& index, ScheduleRowControl control);
  void postNow(const ScheduleListItem& row);
  void enter(const ScheduleListItem& row);
  void skip(const ScheduleListItem& row);
  using QListView::edit;
  void edit(const ScheduleListItem& row);
  void remove(const ScheduleListItem& row);
  void showMenu(const QModelIndex& index);
  void followPosting();

  StateContainer& state_;
  ScheduleListModel* model_;
  ScheduleRowDelegate* delegate_;
  std::optional<Target> hovered_;
  std::optional<Target> pressed_;
  std::optional<ScheduleRowControl> focusedControl_;  // of the current row
  // Kept across a reset of the rows: the current schedule and the scroll.
  std::optional<qint64> currentBeforeReset_;
  int scrollBeforeReset_ = 0;
  QTimer* spinner_;
  int spinnerStep_ = 0;
};

}  // namespace pv
