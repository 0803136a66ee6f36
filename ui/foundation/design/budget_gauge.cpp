#include "ui/foundation/design/budget_gauge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pv {
namespace {

// The arc of the gauge from its start, `sweep` degrees clockwise.
QPainterPath arcPath(const BudgetGaugeGeometry& g, double sweep) {
  const QRectF circle(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
  QPainterPath path;
  // Qt measures angles counter-clockwise: negate for the clockwise sweep.
  path.arcMoveTo(circle, -BudgetGaugeGeometry::kStartAngle);
  path.arcTo(circle, -BudgetGaugeGeometry::kStartAngle, -sweep);
  return path;
}

QFont sized(QFont font, double points, bool bold = false) {
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

BudgetGauge::BudgetGauge(double size, QWidget* parent)
    : QWidget(parent), size_(size), colours_(financeColors(Brightness::light, false)) {
  setObjectName(QStringLiteral("budgetGauge"));
  refresh();
}

void BudgetGauge::setFigures(Figures figures) {
  figures_ = std::move(figures);
  refresh();
}

void BudgetGauge::setFinanceColors(const FinanceColors& colours) {
  colours_ = colours;
  refresh();
}

QSize BudgetGauge::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void BudgetGauge::refresh() {
  look_ = budgetGaugeLook(figures_.spent, figures_.budget, figures_.isIncome, figures_.budgetText, colours_);
  setAccessibleName(figures_.label);
  update();
}

void BudgetGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Laid out at the gauge's own size, then scaled as a whole into the square.
  const QFont labelFont = sized(font(), 11);
  const QFont middleFont = sized(font(), 14, true);
  const QFont captionFont = sized(font(), 9);
  const double labelHeight = QFontMetricsF(labelFont).height();
  const double captionHeight = QFontMetricsF(captionFont).height();
  const double areaHeight = 0.72 * size_;
  const double total = labelHeight + areaHeight + captionHeight;
  const double scale = std::min({1.0, width() / size_, height() / total});
  painter.translate((width() - size_ * scale) / 2, (height() - total * scale) / 2);
  painter.scale(scale, scale);

  painter.setFont(labelFont);
  painter.setPen(palette().color(QPalette::WindowText));
  const QString label = QFontMetricsF(labelFont).elidedText(figures_.label, Qt::ElideRight, size_);
  painter.drawText(QRectF(0, 0, size_, labelHeight), Qt::AlignCenter, label);

  const QRectF area(0, labelHeight, size_, areaHeight);
  const BudgetGaugeGeometry g = budgetGaugeGeometry(area, look_.fraction);
  QPen track(look_.track, g.strokeWidth, Qt::SolidLine, Qt::RoundCap);
  painter.strokePath(arcPath(g, BudgetGaugeGeometry::kSweep), track);
  if (look_.fraction > 0) {
    QPen arc(look_.arc, g.strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.strokePath(arcPath(g, look_.fraction * BudgetGaugeGeometry::kSweep), arc);
    painter.setPen(QPen(look_.arc, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(g.centre, g.needleEnd);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look_.arc);
    painter.drawEllipse(g.centre, 3, 3);
  }

  painter.setFont(middleFont);
  painter.setPen(look_.overLimit ? colours_.negative : palette().color(QPalette::WindowText));
  painter.drawText(area.translated(0, 0.12 * size_), Qt::AlignCenter, figures_.spentText);

  painter.setFont(captionFont);
  painter.setPen(colours_.neutral);
  painter.drawText(QRectF(0, labelHeight + areaHeight, size_, captionHeight), Qt::AlignCenter, look_.caption);
}

}  // namespace pv
