// The figures of the money charts, worked out from their inputs alone: axis
// ends, bar slots and shapes, label sizes and steps, the pie's ring and
// legend, the line's curve, and the hit tests. The widgets draw what these
// give. Pure; callable from any thread. Lengths are logical pixels.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace pv::charts {

// The value axis from its bottom to its top.
struct ValueRange {
  double low = 0;
  double high = 1;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// Text sizes of the charts: the theme's medium body, small body and small
// title, and the line chart's labels.
inline constexpr int kBodyMediumSize = 14;
inline constexpr int kBodySmallSize = 12;
inline constexpr int kTitleSmallSize = 14;

// Data changes move over this long, linearly.
inline constexpr int kAnimationMs = 150;

// Each value at t of the way from `from` to `to`; when the lengths differ
// the new values stand at once.
[[nodiscard]] std::vector<double> lerpValues(std::span<const double> from, std::span<const double> to, double t);

// A label of `textWidth` centred on `centreX`, moved inside [0, areaWidth].
[[nodiscard]] QRectF centredLabel(double centreX, double textWidth, double top, double height, double areaWidth);

// ---- Pie ----

inline constexpr double kPieBox = 120;
inline constexpr double kPieLegendGap = 16;
inline constexpr double kPieHoleRadius = 28;
inline constexpr double kPieSectionRadius = 26;  // the ring's thickness
inline constexpr double kPieSectionSpace = 1;
inline constexpr int kLegendEntries = 8;
inline constexpr double kLegendSwatch = 10;
inline constexpr double kLegendSwatchRadius = 2;
inline constexpr double kLegendSwatchGap = 6;
inline constexpr double kLegendEntryPadding = 1;  // above and below each entry

[[nodiscard]] double sliceTotal(std::span<const double> values);
// No slices, or a total of 0 or less (or not a number): nothing but the
// empty text is drawn.
[[nodiscard]] bool pieIsEmpty(std::span<const double> values);
// value / total × 100 to the nearest whole number, halves away from zero.
[[nodiscard]] long long roundedPercent(double value, double total);
// roundedPercent followed by "%".
[[nodiscard]] QString percentText(double value, double total);

// Degrees clockwise from twelve o'clock. A slice below zero takes no room.
struct PieSection {
  double startAngle = 0;
  double span = 0;
};
[[nodiscard]] std::vector<PieSection> pieSections(std::span<const double> values);
// The space drawn between sections: none when a single section fills the ring.
[[nodiscard]] double pieSectionSpace(std::span<const double> values);

struct PieRowLayout {
  QRectF pie;     // the 120 × 120 box, centred vertically
  QRectF legend;  // the rest of the width, full height
  double outerRadius = 0;
  double holeRadius = 0;
  // The ring's diameters as fractions of the box's side.
  double pieSize = 0;
  double holeSize = 0;
};
[[nodiscard]] PieRowLayout pieRowLayout(QSizeF area);

// The first eight slices are listed.
[[nodiscard]] int legendEntryCount(qsizetype slices);
[[nodiscard]] double legendRowHeight(double lineHeight);
[[nodiscard]] double legendHeight(int entries, double lineHeight);

struct LegendEntry {
  QRectF swatch;
  QRectF label;    // elide the label to this width
  QRectF percent;  // at the end of the row, as wide as its text
};
[[nodiscard]] LegendEntry legendEntry(int index, double width, double lineHeight, double percentWidth);

// ---- Bars ----

inline constexpr double kUnboundedWidth = 300;
inline constexpr double kBarTapSlack = 4;
inline constexpr double kLabelGap = 4;

// 1.2 × the largest magnitude (1 when all are 0); mirrored below 0 when any
// value is negative.
[[nodiscard]] ValueRange barValueAxis(std::span<const double> values);
[[nodiscard]] double barSlot(double width, qsizetype count);
[[nodiscard]] double barWidth(double slot);
[[nodiscard]] double barCornerRadius(double barWidth);
[[nodiscard]] int barLabelFontSize(double slot);
// Every step-th bar is labelled so that labels of `longestLabel` characters
// do not overlap; 1 to 2^20.
[[nodiscard]] int barLabelStep(qsizetype longestLabel, int fontSize, double slot);
[[nodiscard]] double barLabelBand(int fontSize);

struct BarShape {
  QRectF rect;
  double radius = 0;       // of the two corners away from the zero line
  bool roundedTop = true;  // false: a negative bar, rounded at the bottom
  bool positive = true;
};

struct BarChartLayout {
  ValueRange axis;
  double slot = 0;
  double barWidth = 0;
  double radius = 0;
  int fontSize = 9;
  int labelStep = 1;
  QRectF plot;       // the bars' area, above the label band
  QRectF labelBand;  // text starts kLabelGap below its top
  std::vector<BarShape> bars;
};
[[nodiscard]] BarChartLayout barChartLayout(QSizeF size, std::span<const double> values, qsizetype longestLabel);
[[nodiscard]] bool barLabelShown(qsizetype index, int step);
// The bar whose rectangle, widened by 4 on every side, holds `tap`; of
// several, the one whose centre is nearest.
[[nodiscard]] std::optional<int> barAt(const BarChartLayout& layout, QPointF tap);

// ---- Line ----

inline constexpr double kLineLabelBand = 22;
inline constexpr int kLineLabelSize = 9;
inline constexpr double kLineWidth = 2;
inline constexpr double kLineFillOpacity = 0.15;
inline constexpr double kCurveSmoothness = 0.35;
inline constexpr double kPointTapRadius = 10;

// From the lowest value less 0.15 of the spread to the highest plus it; the
// margin is 100 when the values are all equal.
[[nodiscard]] ValueRange lineValueAxis(std::span<const double> values);
// All labels up to eight, else those at even positions.
[[nodiscard]] bool lineLabelShown(qsizetype index, qsizetype count);

// One cubic piece of the curve from the previous end (or the first point).
struct CurveSegment {
  QPointF control1;
  QPointF control2;
  QPointF end;
};
// Through every point; the tangent at a point is `smoothness` × half the
// chord between its neighbours (the point itself standing in at the ends).
[[nodiscard]] std::vector<CurveSegment> smoothCurve(std::span<const QPointF> points, double smoothness);

struct LineChartLayout {
  ValueRange axis;
  QRectF plot;
  QRectF labelBand;
  std::vector<QPointF> points;
  std::vector<CurveSegment> curve;
};
// Points from the left edge to the right edge (one point: the middle).
[[nodiscard]] LineChartLayout lineChartLayout(QSizeF size, std::span<const double> values);
// The first point within 10 of `tap`.
[[nodiscard]] std::optional<int> pointAt(std::span<const QPointF> points, QPointF tap);

}  // namespace pv::charts
