#include "ui/settings/appearance/swatch.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/foundation/design/design_system.h"

namespace pv {
namespace {

QFont captionFont(const QFont& base) {
  QFont small = base;
  small.setPointSizeF(base.pointSizeF() * 0.85);
  return small;
}

}  // namespace

Swatch::Swatch(const QColor& colour, std::optional<QString> caption, std::optional<QString> semanticsLabel,
               QWidget* parent)
    : QAbstractButton(parent), colour_(colour), caption_(std::move(caption)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  if (semanticsLabel) {
    setAccessibleName(*semanticsLabel);
  } else if (caption_) {
    setAccessibleName(*caption_);
  }
  if (caption_) setToolTip(*caption_);
}

void Swatch::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void Swatch::setRingColours(const QColor& selected, const QColor& plain) {
  selectedRing_ = selected;
  plainRing_ = plain;
  update();
}

bool Swatch::whiteCheck() const { return meetsAA(QColor(Qt::white), colour_); }

QSize Swatch::sizeHint() const {
  if (!caption_) return {kDiameter, kDiameter};
  const QFontMetrics metrics(captionFont(font()));
  return {kCaptionWidth, kDiameter + kCaptionGap + metrics.height()};
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle((width() - kDiameter) / 2.0, 0, kDiameter, kDiameter);

  if (underMouse() || isDown() || hasFocus()) {
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlphaF(isDown() ? 0.24f : 0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlight);
    painter.drawRoundedRect(circle.adjusted(-3, -3, 3, 3), 24, 24);
  }

  const double ring = selected_ ? 3.0 : 1.0;
  painter.setPen(QPen(selected_ ? selectedRing_ : plainRing_, ring));
  painter.setBrush(colour_);
  painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));

  if (selected_) {
    // A check mark of size 20, centred.
    const QPointF c = circle.center();
    QPainterPath tick;
    tick.moveTo(c + QPointF(-6.5, 0.5));
    tick.lineTo(c + QPointF(-2, 5));
    tick.lineTo(c + QPointF(7, -5));
    painter.setPen(QPen(whiteCheck() ? Qt::white : Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }

  if (caption_) {
    painter.setFont(captionFont(font()));
    const QFontMetrics metrics(painter.font());
    const QRect line(0, kDiameter + kCaptionGap, width(), metrics.height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(*caption_, Qt::ElideRight, qMin(width(), kCaptionWidth)));
  }
}

}  // namespace pv
