// A label on a rounded patch of one of its palette's colours: the count
// badges and the initial avatars. It paints itself, so a row of them costs
// no style sheet. UI thread only.
#pragma once

#include <QLabel>
#include <QPalette>

namespace pv {

class RoundedLabel final : public QLabel {
 public:
  // `radius` is cut down to half the smaller side.
  RoundedLabel(QPalette::ColorRole fill, int radius, QWidget* parent = nullptr);

  // A count badge: digits of 10 pixels in the highlighted-text colour on the
  // highlight, fully rounded at a height of 16, 3 pixels beside the digits.
  [[nodiscard]] static RoundedLabel* badge(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPalette::ColorRole fill_;
  int radius_;
};

}  // namespace pv
