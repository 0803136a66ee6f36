#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "screenshots.h"
#include "ui/foundation/design/budget_gauge.h"

namespace pv {
namespace {

// How far a drawn pixel is from a colour, channel by channel.
int distance(QRgb drawn, const QColor& colour) {
  return std::abs(qRed(drawn) - colour.red()) + std::abs(qGreen(drawn) - colour.green()) +
         std::abs(qBlue(drawn) - colour.blue());
}

TEST(BudgetGaugeWidget, DrawsTheSpentShareAlongTheArc) {
  const FinanceColors& colours = financeColors(Brightness::light, false);
  BudgetGauge gauge(140);
  gauge.setObjectName(QStringLiteral("foodGauge"));
  gauge.setFinanceColors(colours);
  gauge.setFigures({QStringLiteral("Food"), 50, 100, false, QStringLiteral("$50"), QStringLiteral("$100")});
  gauge.resize(140, 140);
  gauge.setAutoFillBackground(true);
  QPalette page = gauge.palette();
  page.setColor(QPalette::Window, Qt::white);
  gauge.setPalette(page);
  const QImage drawn = gauge.grab().toImage();
  testsupport::saveScreenshot(gauge, QStringLiteral("budget_gauge_half"));

  // Where the arc lies in the widget: the painted area under the label, as
  // the widget lays it out (scale 1 at 140 by 140 when it fits).
  const auto pointAt = [&](double degrees) {
    const QFontMetricsF label(QFont(gauge.font().family(), 11));
    const QFontMetricsF caption(QFont(gauge.font().family(), 9));
    const double total = label.height() + 0.72 * 140 + caption.height();
    const double scale = std::min(1.0, 140 / total);
    const double top = (140 - total * scale) / 2;
    const BudgetGaugeGeometry g =
        budgetGaugeGeometry(QRectF(0, label.height(), 140, 0.72 * 140), (degrees - 135.0) / 270.0);
    const QPointF end = g.needleEnd;
    return QPoint(static_cast<int>(std::lround((140 - 140 * scale) / 2 + end.x() * scale)),
                  static_cast<int>(std::lround(top + end.y() * scale)));
  };
  EXPECT_LT(distance(drawn.pixel(pointAt(150)), colours.positive), 60) << "the spent half, in the positive colour";
  EXPECT_GT(distance(drawn.pixel(pointAt(390)), colours.positive), 200) << "the rest is only the faint track";
  EXPECT_EQ(gauge.accessibleName(), QStringLiteral("Food"));

  gauge.setFigures({QStringLiteral("Food"), 120, 100, false, QStringLiteral("$120"), QStringLiteral("$100")});
  EXPECT_TRUE(gauge.look().overLimit);
  testsupport::saveScreenshot(gauge, QStringLiteral("budget_gauge_over"));
  gauge.setFigures({QStringLiteral("Salary"), 0, 0, true, QStringLiteral("$0"), QString()});
  EXPECT_EQ(gauge.look().caption, QStringLiteral("No budget set"));
  testsupport::saveScreenshot(gauge, QStringLiteral("budget_gauge_none"));
}

}  // namespace
}  // namespace pv
