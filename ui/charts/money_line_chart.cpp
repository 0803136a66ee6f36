#include "ui/charts/money_line_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/charts/chart_geometry.h"

namespace pv {

MoneyLineChart::MoneyLineChart(QWidget* parent) : QWidget(parent), values_(*this) {
  setObjectName(QStringLiteral("moneyLineChart"));
  charts::presentAsOneNode(*this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MoneyLineChart::setData(Data data) {
  data_ = std::move(data);
  setAccessibleName(data_.semanticLabel);
  // Without values the chart gives its place up to its neighbours.
  if (data_.values.empty()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  values_.moveTo(data_.values);
  updateGeometry();
}

QSize MoneyLineChart::sizeHint() const {
  if (data_.values.empty()) return {0, 0};
  return {static_cast<int>(charts::kUnboundedWidth), 160};
}

QSize MoneyLineChart::minimumSizeHint() const {
  if (data_.values.empty()) return {0, 0};
  return {0, static_cast<int>(charts::kLineLabelBand) + 1};
}

void MoneyLineChart::paintEvent(QPaintEvent*) {
  if (values_.shown().empty()) return;
  const charts::LineChartLayout layout = charts::lineChartLayout(size(), values_.shown());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!layout.curve.empty()) {
    QPainterPath line(layout.points.front());
    for (const charts::CurveSegment& s : layout.curve) line.cubicTo(s.control1, s.control2, s.end);
    QPainterPath area = line;
    area.lineTo(layout.points.back().x(), layout.plot.bottom());
    area.lineTo(layout.points.front().x(), layout.plot.bottom());
    area.closeSubpath();
    QColor fill = data_.color;
    fill.setAlphaF(static_cast<float>(charts::kLineFillOpacity * static_cast<double>(data_.color.alphaF())));
    painter.fillPath(area, fill);
    painter.strokePath(line, QPen(data_.color, charts::kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

  QFont font = this->font();
  font.setPixelSize(charts::kLineLabelSize);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const double top = layout.labelBand.top() + charts::kLabelGap;
  const double height = layout.labelBand.height() - charts::kLabelGap;
  const qsizetype count = std::min<qsizetype>(data_.labels.size(), static_cast<qsizetype>(layout.points.size()));
  for (qsizetype i = 0; i < count; ++i) {
    if (!charts::lineLabelShown(i, data_.labels.size())) continue;
    const QString& label = data_.labels[i];
    const QRectF box = charts::centredLabel(layout.points[static_cast<std::size_t>(i)].x(),
                                            metrics.horizontalAdvance(label), top, height, width());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
  }
}

void MoneyLineChart::mouseReleaseEvent(QMouseEvent* event) {
  if (!data_.onPointTap || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const charts::LineChartLayout layout = charts::lineChartLayout(size(), values_.target());
  if (const std::optional<int> point = charts::pointAt(layout.points, event->position())) data_.onPointTap(*point);
  event->accept();
}

}  // namespace pv
