// The goals of the active portfolio with their progress, newest first, and
// the way to add, edit and delete them. The shell has no page stack, so the
// page is laid over the widget that opens it and closes through its back
// button. Object names: "goals-page", "goals-back", "goals-title",
// "goals-add", "goals-loading", "goals-error", "goals-empty" (with
// "goals-empty-add"), "goals-list" and one "goal-<id>" tile per goal (with
// "-name", "-line", "-bar", "-progress" and "-menu", whose actions are
// "-edit" and "-delete"). UI thread only.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pv {

class StateContainer;

class GoalsPage final : public QWidget {
 public:
  // `container` outlives the page.
  explicit GoalsPage(StateContainer& container, QWidget* parent = nullptr);

  // Draws what the watched values give now, at once rather than on the next
  // turn of the event loop.
  void redraw();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleRedraw();
  [[nodiscard]] QWidget* emptyState();

  StateContainer& container_;
  QVBoxLayout* body_;
  QWidget* content_ = nullptr;
  bool redrawQueued_ = false;
};

// Lays the goals page over `over`, filling it and staying on top of its
// other children, until its back button closes it; the one already there
// when there is one.
GoalsPage* showGoalsPage(StateContainer& container, QWidget* over);

}  // namespace pv
