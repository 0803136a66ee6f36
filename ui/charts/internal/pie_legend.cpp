#include "ui/charts/internal/pie_legend.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/charts/chart_geometry.h"
#include "ui/charts/money_pie_chart.h"

namespace pv::charts {
namespace {

QFont smallBody(QFont font) {
  font.setPixelSize(kBodySmallSize);
  return font;
}

}  // namespace

PieLegend::PieLegend(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pieChartLegend"));
  setProperty("entryCount", 0);
}

void PieLegend::setSlices(const std::vector<PieSlice>& slices, double total) {
  entries_.clear();
  const int count = legendEntryCount(static_cast<qsizetype>(slices.size()));
  for (int i = 0; i < count; ++i) {
    const PieSlice& s = slices[static_cast<std::size_t>(i)];
    entries_.push_back({s.label, percentText(s.value, total), s.color});
  }
  setProperty("entryCount", count);
  setMinimumHeight(contentHeight());
  updateGeometry();
  update();
}

int PieLegend::contentHeight() const {
  const double lineHeight = QFontMetricsF(smallBody(font())).height();
  return static_cast<int>(std::ceil(legendHeight(static_cast<int>(entries_.size()), lineHeight)));
}

QSize PieLegend::sizeHint() const { return {0, contentHeight()}; }

void PieLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = smallBody(this->font());
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const QColor text = palette().color(QPalette::WindowText);
  const QColor muted = palette().color(QPalette::PlaceholderText);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const LegendEntry g =
        legendEntry(static_cast<int>(i), width(), metrics.height(), metrics.horizontalAdvance(e.percent));
    painter.setPen(Qt::NoPen);
    painter.setBrush(e.color);
    painter.drawRoundedRect(g.swatch, kLegendSwatchRadius, kLegendSwatchRadius);
    painter.setPen(text);
    painter.drawText(g.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(e.label, Qt::ElideRight, g.label.width()));
    painter.setPen(muted);
    painter.drawText(g.percent, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.percent);
  }
}

}  // namespace pv::charts
