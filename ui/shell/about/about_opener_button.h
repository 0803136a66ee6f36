// The last button of the top bar: opens About, and is the quiet update
// indicator. Without a ready update it is an information icon; with one, an
// update icon with a dot in the primary colour, pulsing until About has
// been opened for that version (never while motion is reduced).
#pragma once

#include <QToolButton>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace pv {

class StateContainer;

inline constexpr int kAboutPulseMsPerDirection = 1500;

class AboutOpenerButton final : public QToolButton {
 public:
  AboutOpenerButton(StateContainer& container, std::function<void()> onPress, QWidget* parent);

  // 0 to 1 and back, repeated, while pulsing; stopped at 0 otherwise.
  [[nodiscard]] QVariantAnimation* pulse() const noexcept { return pulse_; }
  [[nodiscard]] bool showsUpdate() const noexcept { return readyVersion_.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void bringInLine();

  StateContainer& container_;
  QVariantAnimation* pulse_;
  std::optional<QString> readyVersion_;
  bool pulsing_ = false;
  bool stillness_ = false;
};

}  // namespace pv
