#include "ui/charts/money_bar_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/charts/chart_geometry.h"

namespace pv {
namespace {

// A bar with its two corners away from the zero line rounded.
QPainterPath barPath(const charts::BarShape& bar) {
  const QRectF& r = bar.rect;
  const double rr = bar.radius;
  QPainterPath path;
  if (rr <= 0) {
    path.addRect(r);
    return path;
  }
  if (bar.roundedTop) {
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rr);
    path.arcTo(QRectF(r.left(), r.top(), 2 * rr, 2 * rr), 180, -90);
    path.lineTo(r.right() - rr, r.top());
    path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(r.right(), r.bottom());
  } else {
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - rr);
    path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
    path.lineTo(r.left() + rr, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * rr, 2 * rr, 2 * rr), 270, -90);
  }
  path.closeSubpath();
  return path;
}

}  // namespace

MoneyBarChart::MoneyBarChart(QWidget* parent) : QWidget(parent), values_(*this) {
  setObjectName(QStringLiteral("moneyBarChart"));
  charts::presentAsOneNode(*this);
}

void MoneyBarChart::setData(Data data) {
  data_ = std::move(data);
  setAccessibleName(data_.semanticLabel);
  values_.moveTo(data_.values);
}

QSize MoneyBarChart::sizeHint() const { return {static_cast<int>(charts::kUnboundedWidth), 180}; }

qsizetype MoneyBarChart::longestLabel() const {
  qsizetype longest = 0;
  for (const QString& label : data_.labels) longest = std::max(longest, label.size());
  return longest;
}

void MoneyBarChart::paintEvent(QPaintEvent*) {
  const charts::BarChartLayout layout = charts::barChartLayout(size(), values_.shown(), longestLabel());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const charts::BarShape& bar : layout.bars) {
    if (bar.rect.height() <= 0) continue;
    painter.fillPath(barPath(bar), bar.positive ? data_.positiveColor : data_.negativeColor);
  }

  QFont font = this->font();
  font.setPixelSize(layout.fontSize);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const double top = layout.labelBand.top() + charts::kLabelGap;
  const double height = layout.labelBand.height() - charts::kLabelGap;
  const qsizetype count = std::min<qsizetype>(data_.labels.size(), static_cast<qsizetype>(layout.bars.size()));
  for (qsizetype i = 0; i < count; i += layout.labelStep) {
    const QString& label = data_.labels[i];
    const QRectF box = charts::centredLabel(layout.bars[static_cast<std::size_t>(i)].rect.center().x(),
                                            metrics.horizontalAdvance(label), top, height, width());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
  }
}

void MoneyBarChart::mouseReleaseEvent(QMouseEvent* event) {
  if (!data_.onBarTap || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Taps find the bars where they are going, not where a frame has them.
  const charts::BarChartLayout layout = charts::barChartLayout(size(), values_.target(), longestLabel());
  if (const std::optional<int> bar = charts::barAt(layout, event->position())) data_.onBarTap(*bar);
  event->accept();
}

}  // namespace pv
