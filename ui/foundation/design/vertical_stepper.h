// A vertical stepper: numbered steps one under another, each a header (its
// number, or a check once complete, its title and an optional subtitle),
// and under the current step's header that step's content, indented to the
// title. The owner says which steps are active and complete, which is
// current and what each holds; a header is no button. UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pv {

class VerticalStepper final : public QWidget {
 public:
  explicit VerticalStepper(QWidget* parent = nullptr);

  // Adds a step at the end; `name` keys its header ("<name>-header"), title
  // ("<name>-title") and content holder ("<name>-content"). Gives its index.
  int addStep(const QString& title, const QString& subtitle, const QString& name);
  // Puts `content` (or nothing) under the step, in place of what was there;
  // the stepper takes it.
  void setContent(int step, QWidget* content);
  void setState(int step, bool active, bool complete);
  // Only this step's content is shown.
  void setCurrent(int step);

  [[nodiscard]] int count() const noexcept { return static_cast<int>(steps_.size()); }
  [[nodiscard]] int current() const noexcept { return current_; }
  [[nodiscard]] bool isActive(int step) const { return steps_.at(step).active; }
  [[nodiscard]] bool isComplete(int step) const { return steps_.at(step).complete; }

 private:
  struct Step {
    QLabel* badge = nullptr;
    QLabel* title = nullptr;
    QWidget* holder = nullptr;
    QVBoxLayout* slot = nullptr;
    QWidget* content = nullptr;
    bool active = false;
    bool complete = false;
  };
  void paintBadge(int step);

  QVBoxLayout* column_;
  QList<Step> steps_;
  int current_ = 0;
};

}  // namespace pv
