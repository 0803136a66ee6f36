#include "ui/home/goals/progress_strip.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pv {

ProgressStrip::ProgressStrip(int height, double radius, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(palette().color(QPalette::Highlight)),
      track_(palette().color(QPalette::AlternateBase)) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressStrip::setFraction(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  update();
}

void ProgressStrip::setColours(const QColor& fill, const QColor& track) {
  fill_ = fill;
  track_ = track;
  update();
}

QSize ProgressStrip::sizeHint() const { return {120, height()}; }

void ProgressStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QPainterPath whole;
  whole.addRoundedRect(QRectF(rect()), radius_, radius_);
  painter.fillPath(whole, track_);
  if (fraction_ <= 0) return;
  // The fill is the track's shape cut at the fraction, so both ends stay round.
  painter.setClipRect(QRectF(0, 0, width() * fraction_, height()));
  painter.fillPath(whole, fill_);
}

}  // namespace pv
