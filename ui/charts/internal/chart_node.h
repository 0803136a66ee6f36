// What the three money charts share: the whole chart is one accessible node
// named by its label with its parts hidden, and values that move to their
// new figures over 150 ms, linearly. UI thread only.
#pragma once

#include <vector>

class QVariantAnimation;
class QWidget;

namespace pv::charts {

// `chart` reads as one chart node named by its accessible name; its child
// widgets are left out of the accessible tree. Call before it is first shown.
void presentAsOneNode(QWidget& chart);

// The values a chart draws while it moves from its old figures to new ones.
// The animation is a child of the owner named "chartAnimation"; each frame
// repaints the owner.
class ValueTransition {
 public:
  explicit ValueTransition(QWidget& owner);

  // Moves from what is shown to `target`; the first figures, and any of
  // another length, stand at once.
  void moveTo(std::vector<double> target);
  [[nodiscard]] const std::vector<double>& shown() const noexcept { return shown_; }
  [[nodiscard]] const std::vector<double>& target() const noexcept { return target_; }

 private:
  QWidget& owner_;
  QVariantAnimation* animation_;
  std::vector<double> from_;
  std::vector<double> target_;
  std::vector<double> shown_;
};

}  // namespace pv::charts
