#include "ui/charts/chart_geometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pv::charts {
namespace {

constexpr int kMaxLabelStep = 1 << 20;

double usableWidth(double width) { return std::isfinite(width) ? std::max(0.0, width) : kUnboundedWidth; }

// The y of `value` in `plot` for an axis from `axis.low` (bottom) to `axis.high` (top).
double yOf(double value, const ValueRange& axis, const QRectF& plot) {
  const double spread = axis.high - axis.low;
  if (!(spread > 0)) return plot.bottom();
  return plot.top() + (axis.high - value) / spread * plot.height();
}

}  // namespace

std::vector<double> lerpValues(std::span<const double> from, std::span<const double> to, double t) {
  std::vector<double> out(to.begin(), to.end());
  if (from.size() != to.size()) return out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = from[i] + (to[i] - from[i]) * t;
  return out;
}

QRectF centredLabel(double centreX, double textWidth, double top, double height, double areaWidth) {
  double left = centreX - textWidth / 2;
  left = std::min(left, areaWidth - textWidth);
  left = std::max(left, 0.0);
  return {left, top, textWidth, height};
}

// ---- Pie ----

double sliceTotal(std::span<const double> values) {
  double total = 0;
  for (const double v : values) total += v;
  return total;
}

bool pieIsEmpty(std::span<const double> values) { return values.empty() || !(sliceTotal(values) > 0); }

long long roundedPercent(double value, double total) {
  if (!(total > 0)) return 0;
  const double percent = value / total * 100;
  if (!std::isfinite(percent)) return 0;
  // std::llround takes halves away from zero; printf's "%.0f" would take them to even.
  return std::llround(percent);
}

QString percentText(double value, double total) {
  return QString::number(roundedPercent(value, total)) + QLatin1Char('%');
}

std::vector<PieSection> pieSections(std::span<const double> values) {
  double drawn = 0;
  for (const double v : values) drawn += v > 0 ? v : 0;
  std::vector<PieSection> sections;
  sections.reserve(values.size());
  double start = 0;
  for (const double v : values) {
    const double span = drawn > 0 && v > 0 ? v / drawn * 360 : 0;
    sections.push_back({start, span});
    start += span;
  }
  return sections;
}

double pieSectionSpace(std::span<const double> values) {
  const auto shown = std::count_if(values.begin(), values.end(), [](double v) { return v > 0; });
  return shown > 1 ? kPieSectionSpace : 0;
}

PieRowLayout pieRowLayout(QSizeF area) {
  PieRowLayout layout;
  layout.pie = QRectF(0, (area.height() - kPieBox) / 2, kPieBox, kPieBox);
  const double legendLeft = kPieBox + kPieLegendGap;
  layout.legend = QRectF(legendLeft, 0, std::max(0.0, usableWidth(area.width()) - legendLeft), area.height());
  layout.holeRadius = kPieHoleRadius;
  layout.outerRadius = kPieHoleRadius + kPieSectionRadius;
  layout.pieSize = 2 * layout.outerRadius / kPieBox;
  layout.holeSize = 2 * layout.holeRadius / kPieBox;
  return layout;
}

int legendEntryCount(qsizetype slices) {
  return static_cast<int>(std::clamp<qsizetype>(slices, 0, kLegendEntries));
}

double legendRowHeight(double lineHeight) { return std::max(kLegendSwatch, lineHeight) + 2 * kLegendEntryPadding; }

double legendHeight(int entries, double lineHeight) { return entries * legendRowHeight(lineHeight); }

LegendEntry legendEntry(int index, double width, double lineHeight, double percentWidth) {
  const double inner = std::max(kLegendSwatch, lineHeight);
  const double top = index * legendRowHeight(lineHeight) + kLegendEntryPadding;
  const double labelLeft = kLegendSwatch + kLegendSwatchGap;
  const double labelWidth = std::max(0.0, width - labelLeft - percentWidth);
  LegendEntry entry;
  entry.swatch = QRectF(0, top + (inner - kLegendSwatch) / 2, kLegendSwatch, kLegendSwatch);
  entry.label = QRectF(labelLeft, top, labelWidth, inner);
  entry.percent = QRectF(labelLeft + labelWidth, top, percentWidth, inner);
  return entry;
}

// ---- Bars ----

ValueRange barValueAxis(std::span<const double> values) {
  double largest = 0;
  bool anyNegative = false;
  for (const double v : values) {
    largest = std::max(largest, std::abs(v));
    anyNegative = anyNegative || v < 0;
  }
  const double top = largest == 0 ? 1 : 1.2 * largest;
  return {anyNegative ? -top : 0, top};
}

double barSlot(double width, qsizetype count) {
  return usableWidth(width) / static_cast<double>(std::max<qsizetype>(count, 1));
}

double barWidth(double slot) {
  double width = std::min(0.6 * slot, 56.0);
  if (width < 6) {
    // Keep bars 2 wide while the slot has room for it.
    const double raised = std::min(2.0, 0.85 * slot);
    if (raised > width) width = raised;
  }
  return width;
}

double barCornerRadius(double barWidth) { return std::min(barWidth / 2, 3.0); }

int barLabelFontSize(double slot) {
  if (slot >= 40) return 11;
  if (slot >= 24) return 10;
  return 9;
}

int barLabelStep(qsizetype longestLabel, int fontSize, double slot) {
  const double needed = (static_cast<double>(longestLabel) * fontSize * 0.62 + 4) / slot;
  if (!(needed < kMaxLabelStep)) return kMaxLabelStep;  // also a slot of 0
  return std::clamp(static_cast<int>(std::ceil(needed)), 1, kMaxLabelStep);
}

double barLabelBand(int fontSize) { return fontSize + 13.0; }

BarChartLayout barChartLayout(QSizeF size, std::span<const double> values, qsizetype longestLabel) {
  BarChartLayout layout;
  const double width = usableWidth(size.width());
  layout.axis = barValueAxis(values);
  layout.slot = barSlot(width, static_cast<qsizetype>(values.size()));
  layout.barWidth = barWidth(layout.slot);
  layout.radius = barCornerRadius(layout.barWidth);
  layout.fontSize = barLabelFontSize(layout.slot);
  layout.labelStep = barLabelStep(longestLabel, layout.fontSize, layout.slot);
  const double band = barLabelBand(layout.fontSize);
  layout.plot = QRectF(0, 0, width, std::max(0.0, size.height() - band));
  layout.labelBand = QRectF(0, layout.plot.bottom(), width, band);
  const double zero = yOf(0, layout.axis, layout.plot);
  layout.bars.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    const double centre = (static_cast<double>(i) + 0.5) * layout.slot;
    const double end = yOf(v, layout.axis, layout.plot);
    BarShape bar;
    bar.positive = v >= 0;
    bar.roundedTop = bar.positive;
    bar.rect = QRectF(QPointF(centre - layout.barWidth / 2, std::min(zero, end)),
                      QPointF(centre + layout.barWidth / 2, std::max(zero, end)));
    // A short bar cannot round more than its height.
    bar.radius = std::min(layout.radius, bar.rect.height());
    layout.bars.push_back(bar);
  }
  return layout;
}

bool barLabelShown(qsizetype index, int step) { return step > 0 && index % step == 0; }

std::optional<int> barAt(const BarChartLayout& layout, QPointF tap) {
  std::optional<int> found;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < layout.bars.size(); ++i) {
    const QRectF& r = layout.bars[i].rect;
    if (!r.adjusted(-kBarTapSlack, -kBarTapSlack, kBarTapSlack, kBarTapSlack).contains(tap)) continue;
    const double distance = std::abs(r.center().x() - tap.x());
    if (distance < nearest) {
      nearest = distance;
      found = static_cast<int>(i);
    }
  }
  return found;
}

// ---- Line ----

ValueRange lineValueAxis(std::span<const double> values) {
  if (values.empty()) return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double margin = *high > *low ? 0.15 * (*high - *low) : 100;
  return {*low - margin, *high + margin};
}

bool lineLabelShown(qsizetype index, qsizetype count) { return count <= 8 || index % 2 == 0; }

std::vector<CurveSegment> smoothCurve(std::span<const QPointF> points, double smoothness) {
  std::vector<CurveSegment> curve;
  const std::size_t n = points.size();
  if (n < 2) return curve;
  auto tangent = [&](std::size_t i) {
    const QPointF& before = points[i == 0 ? 0 : i - 1];
    const QPointF& after = points[std::min(i + 1, n - 1)];
    return (after - before) / 2 * smoothness;
  };
  curve.reserve(n - 1);
  for (std::size_t i = 1; i < n; ++i)
    curve.push_back({points[i - 1] + tangent(i - 1), points[i] - tangent(i), points[i]});
  return curve;
}

LineChartLayout lineChartLayout(QSizeF size, std::span<const double> values) {
  LineChartLayout layout;
  const double width = usableWidth(size.width());
  layout.axis = lineValueAxis(values);
  layout.plot = QRectF(0, 0, width, std::max(0.0, size.height() - kLineLabelBand));
  layout.labelBand = QRectF(0, layout.plot.bottom(), width, kLineLabelBand);
  const std::size_t n = values.size();
  layout.points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = n == 1 ? width / 2 : static_cast<double>(i) * width / static_cast<double>(n - 1);
    layout.points.emplace_back(x, yOf(values[i], layout.axis, layout.plot));
  }
  layout.curve = smoothCurve(layout.points, kCurveSmoothness);
  return layout;
}

std::optional<int> pointAt(std::span<const QPointF> points, QPointF tap) {
  for (std::size_t i = 0; i < points.size(); ++i)
    if (QLineF(points[i], tap).length() <= kPointTapRadius) return static_cast<int>(i);
  return std::nullopt;
}

}  // namespace pv::charts
