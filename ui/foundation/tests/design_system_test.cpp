#include <gtest/gtest.h>

#include <QColor>

#include "ui/foundation/design/design_system.h"

namespace pv {
namespace {

TEST(ThemePresets, AnUnknownIdGivesTheDefault) {
  EXPECT_EQ(themePresets().size(), 9u);
  EXPECT_EQ(presetById(QStringLiteral("midnight")).name, QStringLiteral("Midnight"));
  EXPECT_EQ(presetById(QStringLiteral("midnight")).accent, QColor::fromRgba(0xFF22D3EE));
  for (const char* id : {"ocean", "", "Indigo"}) {
    EXPECT_EQ(presetById(QString::fromLatin1(id)).id, QStringLiteral("slate_teal")) << id;
  }
}

TEST(Contrast, FollowsTheWcagRatio) {
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor::fromRgba(0xFF767676), Qt::white), 4.54, 0.01);
  EXPECT_TRUE(meetsAA(QColor::fromRgba(0xFF767676), Qt::white));
  EXPECT_FALSE(meetsAA(QColor::fromRgba(0xFF777777), Qt::white));
  // Amounts stay readable on the page in every set.
  for (const bool colourBlind : {false, true}) {
    EXPECT_TRUE(meetsAA(financeColors(Brightness::light, colourBlind).negative, Qt::white));
    EXPECT_TRUE(meetsAA(financeColors(Brightness::light, colourBlind).positive, Qt::white));
    EXPECT_TRUE(meetsAA(financeColors(Brightness::dark, colourBlind).negative, Qt::black));
    EXPECT_TRUE(meetsAA(financeColors(Brightness::dark, colourBlind).positive, Qt::black));
  }
}

TEST(FinanceColourSets, InterpolateTowardAnotherSet) {
  const FinanceColors& light = financeColors(Brightness::light, false);
  const FinanceColors& dark = financeColors(Brightness::dark, true);
  EXPECT_EQ(light.lerp(dark, 0), light);
  EXPECT_EQ(light.lerp(dark, 1), dark);
  EXPECT_EQ(light.lerp(std::nullopt, 0.5), light);
  FinanceColors shorter = dark;
  shorter.chartSeries.resize(3);
  const FinanceColors mixed = light.lerp(shorter, 1);
  ASSERT_EQ(mixed.chartSeries.size(), 8u);
  EXPECT_EQ(mixed.chartSeries[2], dark.chartSeries[2]);
  EXPECT_EQ(mixed.chartSeries[5], light.chartSeries[5]) << "no partner: itself";
  EXPECT_EQ(lerpColor(Qt::black, Qt::white, 0.5), QColor(128, 128, 128));
}

TEST(BudgetGauges, ColourBySpendingAgainstTheLimit) {
  const FinanceColors& c = financeColors(Brightness::light, false);
  const struct {
    double spent;
    double budget;
    bool income;
    double fraction;
    QColor arc;
    bool over;
    const char* caption;
  } cases[] = {
      {50, 100, false, 0.5, c.positive, false, "of $100"}, {80, 100, false, 0.8, c.warning, false, "of $100"},
      {100, 100, false, 1, c.negative, false, "of $100"},  {120, 100, false, 1, c.negative, true, "of $100"},
      {120, 100, true, 1, c.positive, false, "of $100"},   {5, 0, false, 1, c.neutral, false, "No budget set"},
      {0, 0, false, 0, c.neutral, false, "No budget set"}, {-5, 100, false, 0, c.positive, false, "of $100"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.spent << " of " << k.budget << (k.income ? " income" : ""));
    const BudgetGaugeLook look = budgetGaugeLook(k.spent, k.budget, k.income, QStringLiteral("$100"), c);
    EXPECT_DOUBLE_EQ(look.fraction, k.fraction);
    EXPECT_EQ(look.arc, k.arc);
    EXPECT_EQ(look.overLimit, k.over);
    EXPECT_EQ(look.caption, QString::fromLatin1(k.caption));
    EXPECT_EQ(look.track.rgb(), c.neutral.rgb());
    EXPECT_NEAR(look.track.alphaF(), 0.2, 0.01);
  }
}

TEST(BudgetGauges, SweepFromLowerLeftThroughTheTop) {
  const QRectF area(0, 0, 140, 100.8);
  const BudgetGaugeGeometry empty = budgetGaugeGeometry(area, 0);
  EXPECT_DOUBLE_EQ(empty.radius, 100.8 / 2 * 0.85);
  EXPECT_DOUBLE_EQ(empty.strokeWidth, 0.2 * empty.radius);
  EXPECT_LT(empty.needleEnd.x(), empty.centre.x());
  EXPECT_GT(empty.needleEnd.y(), empty.centre.y()) << "135 degrees: lower left";
  const BudgetGaugeGeometry half = budgetGaugeGeometry(area, 0.5);
  EXPECT_NEAR(half.needleEnd.x(), half.centre.x(), 1e-9);
  EXPECT_NEAR(half.needleEnd.y(), half.centre.y() - half.radius, 1e-9) << "straight up";
  const BudgetGaugeGeometry full = budgetGaugeGeometry(area, 1);
  EXPECT_GT(full.needleEnd.x(), full.centre.x());
  EXPECT_GT(full.needleEnd.y(), full.centre.y()) << "405 degrees: lower right";
}

}  // namespace
}  // namespace pv
