// A thin bar filled to a fraction, with rounded ends: the progress of a goal
// or of a budget. UI thread only.
#pragma once

#include <QColor>
#include <QWidget>

namespace pv {

class ProgressStrip final : public QWidget {
 public:
  // `radius`: of the ends, in pixels; half the height rounds them fully.
  ProgressStrip(int height, double radius, QWidget* parent = nullptr);

  // Clamped to 0 to 1.
  void setFraction(double fraction);
  void setColours(const QColor& fill, const QColor& track);

  [[nodiscard]] double fraction() const noexcept { return fraction_; }
  [[nodiscard]] const QColor& fill() const noexcept { return fill_; }
  [[nodiscard]] const QColor& track() const noexcept { return track_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  double fraction_ = 0;
  QColor fill_;
  QColor track_;
};

}  // namespace pv
