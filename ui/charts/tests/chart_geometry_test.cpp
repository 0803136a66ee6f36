#include "ui/charts/chart_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pv::charts {
namespace {

constexpr double kTolerance = 1e-3;

void expectRect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.left(), expected.left(), kTolerance);
  EXPECT_NEAR(actual.top(), expected.top(), kTolerance);
  EXPECT_NEAR(actual.width(), expected.width(), kTolerance);
  EXPECT_NEAR(actual.height(), expected.height(), kTolerance);
}

void expectPoint(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), kTolerance);
  EXPECT_NEAR(actual.y(), expected.y(), kTolerance);
}

TEST(PieFigures, PercentagesRoundHalvesAwayFromZero) {
  struct Case {
    double value, total;
    const char* text;
  };
  // Halves where "%.0f" would go to the even neighbour: 12.5 -> 12, 2.5 -> 2, 0.5 -> 0.
  const Case cases[] = {{1, 8, "13%"},  {5, 200, "3%"},  {1, 200, "1%"}, {3, 8, "38%"},   {1, 3, "33%"},
                        {2, 3, "67%"},  {7, 7, "100%"},  {0, 5, "0%"},   {-1, 8, "-13%"}, {1, 0, "0%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percentText(c.value, c.total), QString::fromLatin1(c.text));
  }
}

TEST(PieFigures, NothingToDrawWithoutAPositiveTotal) {
  struct Case {
    std::vector<double> values;
    bool empty;
  };
  const Case cases[] = {{{}, true},      {{0, 0, 0}, true}, {{5, -5}, true},
                        {{-1}, true},    {{1}, false},      {{0, 2}, false},
                        {{std::nan(""), 3}, true}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieIsEmpty(cases[i].values), cases[i].empty);
  }
}

TEST(PieFigures, SectionsShareTheRingInListOrder) {
  const std::vector<double> one{42};
  ASSERT_EQ(pieSections(one).size(), 1u);
  EXPECT_DOUBLE_EQ(pieSections(one)[0].span, 360);
  EXPECT_EQ(pieSectionSpace(one), 0);  // a single slice is a whole ring

  const std::vector<double> three{1, 1, 2};
  const std::vector<PieSection> s = pieSections(three);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_DOUBLE_EQ(s[0].startAngle, 0);
  EXPECT_DOUBLE_EQ(s[0].span, 90);
  EXPECT_DOUBLE_EQ(s[1].startAngle, 90);
  EXPECT_DOUBLE_EQ(s[2].startAngle, 180);
  EXPECT_DOUBLE_EQ(s[2].span, 180);
  EXPECT_EQ(pieSectionSpace(three), 1);

  // A slice below zero takes no room; the others still close the ring.
  const std::vector<double> withNegative{3, -1, 1};
  const std::vector<PieSection> n = pieSections(withNegative);
  EXPECT_DOUBLE_EQ(n[1].span, 0);
  EXPECT_DOUBLE_EQ(n[0].span + n[2].span, 360);
  EXPECT_EQ(pieSectionSpace(std::vector<double>{5, 0}), 0);
}

TEST(PieFigures, RowHoldsTheRingBoxAndTheLegend) {
  const PieRowLayout row = pieRowLayout(QSizeF(400, 160));
  expectRect(row.pie, QRectF(0, 20, 120, 120));
  expectRect(row.legend, QRectF(136, 0, 264, 160));
  EXPECT_DOUBLE_EQ(row.holeRadius, 28);
  EXPECT_DOUBLE_EQ(row.outerRadius - row.holeRadius, 26);
  EXPECT_DOUBLE_EQ(row.pieSize, 108.0 / 120);
  EXPECT_DOUBLE_EQ(row.holeSize, 56.0 / 120);
  EXPECT_DOUBLE_EQ(pieRowLayout(QSizeF(100, 120)).legend.width(), 0);
}

TEST(PieFigures, LegendListsEightAtMost) {
  const std::pair<qsizetype, int> counts[] = {{0, 0}, {1, 1}, {8, 8}, {10, 8}, {1000, 8}};
  for (const auto& [slices, listed] : counts) EXPECT_EQ(legendEntryCount(slices), listed) << slices;

  // Rows of the text's height (at least the square's) with 1 above and below.
  EXPECT_DOUBLE_EQ(legendRowHeight(14), 16);
  EXPECT_DOUBLE_EQ(legendRowHeight(8), 12);
  EXPECT_DOUBLE_EQ(legendHeight(8, 14), 128);

  const LegendEntry e = legendEntry(2, 200, 14, 30);
  expectRect(e.swatch, QRectF(0, 35, 10, 10));
  expectRect(e.label, QRectF(16, 33, 154, 14));
  expectRect(e.percent, QRectF(170, 33, 30, 14));
  // A legend narrower than the percentage leaves the label no width.
  EXPECT_DOUBLE_EQ(legendEntry(0, 20, 14, 30).label.width(), 0);
}

TEST(BarFigures, AxisStartsAtZeroAndMirrorsForNegatives) {
  struct Case {
    std::vector<double> values;
    ValueRange axis;
  };
  const Case cases[] = {{{}, {0, 1}},          {{0, 0, 0}, {0, 1}},     {{10, 5}, {0, 12}},
                        {{10, -5}, {-12, 12}}, {{-3}, {-3.6, 3.6}},     {{0.5, 2}, {0, 2.4}}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const ValueRange axis = barValueAxis(cases[i].values);
    EXPECT_NEAR(axis.low, cases[i].axis.low, 1e-9);
    EXPECT_NEAR(axis.high, cases[i].axis.high, 1e-9);
  }
}

TEST(BarFigures, SlotsWidthsRadiiAndLabelSizes) {
  struct Case {
    double width;
    qsizetype count;
    double slot, bar, radius;
    int font;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {600, 12, 50, 30, 3, 11},
      {300, 31, 300.0 / 31, 0.6 * 300 / 31, 0.3 * 300 / 31, 9},
      {300, 200, 1.5, 1.275, 0.6375, 9},  // 2 does not fit: 0.85 of the slot
      {300, 100, 3, 2, 1, 9},             // raised to 2
      {50, 10, 5, 3, 1.5, 9},             // 0.6 × 5 is already wider than 2
      {1000, 10, 100, 56, 3, 11},         // at most 56
      {240, 10, 24, 14.4, 3, 10},
      {239, 10, 23.9, 14.34, 3, 9},
      {400, 10, 40, 24, 3, 11},
      {300, 0, 300, 56, 3, 11},  // no values: the whole width is one slot
      {inf, 1, 300, 56, 3, 11},  // unbounded: 300
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 in %2").arg(c.count).arg(c.width).toStdString());
    const double slot = barSlot(c.width, c.count);
    EXPECT_NEAR(slot, c.slot, 1e-9);
    EXPECT_NEAR(barWidth(slot), c.bar, 1e-9);
    EXPECT_NEAR(barCornerRadius(barWidth(slot)), c.radius, 1e-9);
    EXPECT_EQ(barLabelFontSize(slot), c.font);
  }
}

TEST(BarFigures, LabelStepKeepsLabelsApart) {
  struct Case {
    qsizetype longest;
    int font;
    double slot;
    int step;
  };
  const Case cases[] = {
      {3, 11, 50, 1},          // (3 × 11 × 0.62 + 4) / 50 = 0.49
      {2, 9, 300.0 / 31, 2},   // 15.16 / 9.68 = 1.57
      {10, 9, 1.5, 40},        // 59.8 / 1.5 = 39.9
      {5, 10, 17.5, 2},        // exactly 35 / 17.5: no rounding up past 2
      {0, 9, 300, 1},          // never below 1
      {5, 9, 0, 1 << 20},      // a slot of 0
      {1000000, 9, 1e-3, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(barLabelStep(c.longest, c.font, c.slot), c.step);
  }
  EXPECT_EQ(barLabelBand(11), 24);
  EXPECT_EQ(barLabelBand(9), 22);
  EXPECT_TRUE(barLabelShown(0, 3));
  EXPECT_FALSE(barLabelShown(2, 3));
  EXPECT_TRUE(barLabelShown(6, 3));
}

BarChartLayout sampleBars() {
  // Slots of 40: 11-point labels, a band of 24, a plot 100 high from -12 to 12.
  return barChartLayout(QSizeF(120, 124), std::vector<double>{10, -5, 0}, 3);
}

TEST(BarFigures, BarsStandOnTheZeroLine) {
  const BarChartLayout l = sampleBars();
  EXPECT_EQ(l.fontSize, 11);
  expectRect(l.plot, QRectF(0, 0, 120, 100));
  expectRect(l.labelBand, QRectF(0, 100, 120, 24));
  ASSERT_EQ(l.bars.size(), 3u);
  expectRect(l.bars[0].rect, QRectF(QPointF(8, 100.0 * 2 / 24), QPointF(32, 50)));
  EXPECT_TRUE(l.bars[0].roundedTop);
  EXPECT_TRUE(l.bars[0].positive);
  EXPECT_DOUBLE_EQ(l.bars[0].radius, 3);
  expectRect(l.bars[1].rect, QRectF(QPointF(48, 50), QPointF(72, 100.0 * 17 / 24)));
  EXPECT_FALSE(l.bars[1].roundedTop);
  EXPECT_FALSE(l.bars[1].positive);
  expectRect(l.bars[2].rect, QRectF(88, 50, 24, 0));
  EXPECT_TRUE(l.bars[2].positive);  // 0 counts as positive
  EXPECT_DOUBLE_EQ(l.bars[2].radius, 0);

  // A bar lower than its corner radius rounds no more than its height.
  const BarChartLayout low = barChartLayout(QSizeF(120, 124), std::vector<double>{10, 0.1}, 1);
  EXPECT_NEAR(low.bars[1].radius, low.bars[1].rect.height(), 1e-9);
  EXPECT_LT(low.bars[1].radius, 3);
}

TEST(BarFigures, TapsFindTheBarWithinFourPoints) {
  const BarChartLayout l = sampleBars();
  struct Case {
    QPointF tap;
    std::optional<int> bar;
  };
  const Case cases[] = {
      {{20, 30}, 0},  {{4, 30}, 0},   {{3.9, 30}, std::nullopt}, {{20, 4.4}, 0}, {{20, 4.2}, std::nullopt},
      {{60, 60}, 1},  {{60, 46}, 1},  {{60, 45}, std::nullopt},  {{100, 53}, 2},  // the zero bar, 4 either side
      {{100, 55}, std::nullopt},      {{20, 110}, std::nullopt},  // the label band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.tap.x()).arg(c.tap.y()).toStdString());
    EXPECT_EQ(barAt(l, c.tap), c.bar);
  }
  // Where widened bars overlap, the nearer centre wins.
  const BarChartLayout narrow = barChartLayout(QSizeF(10, 100), std::vector<double>{1, 1}, 1);
  EXPECT_EQ(barAt(narrow, QPointF(5.5, 60)), 1);
  EXPECT_EQ(barAt(narrow, QPointF(4.5, 60)), 0);
}

TEST(LineFigures, AxisHasAMarginAroundTheValues) {
  struct Case {
    std::vector<double> values;
    ValueRange axis;
  };
  const Case cases[] = {{{100, 200}, {85, 215}},
                        {{5, 5, 5}, {-95, 105}},  // all equal: 100 either side
                        {{-10, 30, 10}, {-16, 36}},
                        {{7}, {-93, 107}}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const ValueRange axis = lineValueAxis(cases[i].values);
    EXPECT_NEAR(axis.low, cases[i].axis.low, 1e-9);
    EXPECT_NEAR(axis.high, cases[i].axis.high, 1e-9);
  }
}

TEST(LineFigures, EightLabelsOrFewerAllShowElseEveryOther) {
  struct Case {
    qsizetype count;
    std::vector<qsizetype> shown;
  };
  const Case cases[] = {{6, {0, 1, 2, 3, 4, 5}},
                        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
                        {9, {0, 2, 4, 6, 8}},
                        {12, {0, 2, 4, 6, 8, 10}}};
  for (const Case& c : cases) {
    std::vector<qsizetype> shown;
    for (qsizetype i = 0; i < c.count; ++i)
      if (lineLabelShown(i, c.count)) shown.push_back(i);
    EXPECT_EQ(shown, c.shown) << c.count;
  }
}

TEST(LineFigures, PointsSpanTheWidthOnTheAxis) {
  const LineChartLayout l = lineChartLayout(QSizeF(300, 122), std::vector<double>{0, 100, 50});
  expectRect(l.plot, QRectF(0, 0, 300, 100));
  expectRect(l.labelBand, QRectF(0, 100, 300, 22));
  ASSERT_EQ(l.points.size(), 3u);
  expectPoint(l.points[0], {0, 100.0 * 115 / 130});
  expectPoint(l.points[1], {150, 100.0 * 15 / 130});
  expectPoint(l.points[2], {300, 50});
  EXPECT_EQ(l.curve.size(), 2u);

  // Equal values: a flat line in the middle, 100 of value above and below.
  const LineChartLayout flat = lineChartLayout(QSizeF(300, 122), std::vector<double>{5, 5, 5, 5});
  for (const QPointF& p : flat.points) EXPECT_DOUBLE_EQ(p.y(), 50);
  for (const CurveSegment& s : flat.curve) {
    EXPECT_DOUBLE_EQ(s.control1.y(), 50);
    EXPECT_DOUBLE_EQ(s.control2.y(), 50);
  }
  const LineChartLayout single = lineChartLayout(QSizeF(300, 122), std::vector<double>{5});
  expectPoint(single.points.at(0), {150, 50});
  EXPECT_TRUE(single.curve.empty());
}

TEST(LineFigures, CurveTangentsFollowTheNeighbours) {
  const std::vector<QPointF> peak{{0, 0}, {10, -10}, {20, 0}};
  const std::vector<CurveSegment> c = smoothCurve(peak, 0.35);
  ASSERT_EQ(c.size(), 2u);
  expectPoint(c[0].control1, {1.75, -1.75});
  expectPoint(c[0].control2, {6.5, -10});  // level at the peak
  expectPoint(c[0].end, {10, -10});
  expectPoint(c[1].control1, {13.5, -10});
  expectPoint(c[1].control2, {18.25, -1.75});
  expectPoint(c[1].end, {20, 0});

  // On a straight run every control point stays on the line.
  const std::vector<QPointF> straight{{0, 0}, {10, 10}, {20, 20}, {30, 30}};
  for (const CurveSegment& s : smoothCurve(straight, 0.35)) {
    EXPECT_DOUBLE_EQ(s.control1.x(), s.control1.y());
    EXPECT_DOUBLE_EQ(s.control2.x(), s.control2.y());
  }
  EXPECT_TRUE(smoothCurve(std::vector<QPointF>{{1, 1}}, 0.35).empty());
}

TEST(LineFigures, TapsFindTheFirstPointWithinTen) {
  const std::vector<QPointF> points{{0, 50}, {150, 10}, {300, 50}};
  struct Case {
    QPointF tap;
    std::optional<int> point;
  };
  const Case cases[] = {{{5, 55}, 0},  {{8, 56}, 0},     {{9, 57}, std::nullopt},
                        {{150, 1}, 1}, {{295, 50}, 2},   {{150, 50}, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.tap.x()).arg(c.tap.y()).toStdString());
    EXPECT_EQ(pointAt(points, c.tap), c.point);
  }
  const std::vector<QPointF> close{{0, 0}, {5, 0}};
  EXPECT_EQ(pointAt(close, QPointF(4, 0)), 0);  // the first, though the second is nearer
}

TEST(ChartMotion, FramesMoveBetweenFiguresOfOneLength) {
  const std::vector<double> from{0, 10}, to{10, -10};
  EXPECT_EQ(lerpValues(from, to, 0.5), (std::vector<double>{5, 0}));
  EXPECT_EQ(lerpValues(from, to, 1), to);
  EXPECT_EQ(lerpValues(std::vector<double>{1}, to, 0.5), to);  // another length stands at once
}

TEST(ChartLabels, CentredLabelsStayInside) {
  struct Case {
    double centre, textWidth, left;
  };
  const Case cases[] = {{150, 20, 140}, {5, 20, 0}, {295, 20, 280}, {150, 400, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(centredLabel(c.centre, c.textWidth, 4, 10, 300).left(), c.left);
}

}  // namespace
}  // namespace pv::charts
