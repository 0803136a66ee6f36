#include <gtest/gtest.h>

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>
#include <vector>

#include "core/tests/test_application.h"
#include "ui/charts/chart_geometry.h"
#include "ui/charts/money_bar_chart.h"
#include "ui/charts/money_line_chart.h"
#include "ui/charts/money_pie_chart.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

const FinanceColors& colours() { return financeColors(Brightness::light, false); }

std::vector<PieSlice> slices(const std::vector<double>& values) {
  std::vector<PieSlice> out;
  for (std::size_t i = 0; i < values.size(); ++i)
    out.push_back({QStringLiteral("Category %1").arg(i + 1), values[i], colours().chartSeries[i % 8]});
  return out;
}

QPieSeries& ringOf(MoneyPieChart& chart) {
  auto* view = chart.findChild<QChartView*>(QStringLiteral("pieChartRing"));
  EXPECT_NE(view, nullptr);
  return *static_cast<QPieSeries*>(view->chart()->series().at(0));
}

int legendEntries(MoneyPieChart& chart) {
  auto* legend = chart.findChild<QWidget*>(QStringLiteral("pieChartLegend"));
  EXPECT_NE(legend, nullptr);
  return legend->property("entryCount").toInt();
}

// The chart as an accessibility tool meets it: one node, its name, no parts.
void expectOneNode(QWidget& chart, const QString& name) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&chart);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Name), name);
  EXPECT_EQ(node->role(), QAccessible::Chart);
  EXPECT_EQ(node->childCount(), 0);
}

TEST(MoneyPieChart, EmptyFormsShowOnlyTheMutedText) {
  const std::vector<std::vector<double>> cases = {{}, {0, 0, 0}, {4, -4}, {-2}};
  for (const std::vector<double>& values : cases) {
    SCOPED_TRACE(values.size());
    MoneyPieChart chart;
    chart.setData({slices(values), QStringLiteral("No data"), QStringLiteral("Pie chart")});
    chart.resize(400, 120);
    chart.show();
    auto* empty = chart.findChild<QLabel*>(QStringLiteral("pieChartEmptyText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No data"));
    EXPECT_EQ(empty->palette().color(empty->foregroundRole()), chart.palette().color(QPalette::PlaceholderText));
    EXPECT_EQ(empty->font().pixelSize(), charts::kBodyMediumSize);
    EXPECT_FALSE(chart.findChild<QChartView*>(QStringLiteral("pieChartRing"))->isVisible());
    EXPECT_FALSE(chart.findChild<QWidget*>(QStringLiteral("pieChartLegend"))->isVisible());
    expectOneNode(chart, QStringLiteral("Pie chart"));
    if (values.empty()) testsupport::saveScreenshot(chart, QStringLiteral("money_pie_chart_empty"));
  }
}

TEST(MoneyPieChart, DrawsEverySliceAndListsEight) {
  MoneyPieChart chart;
  const std::vector<double> values{30, 20, 12, 9, 8, 7, 5, 4, 3, 2};
  chart.setData({slices(values), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  chart.resize(420, 120);
  chart.show();
  QPieSeries& ring = ringOf(chart);
  ASSERT_EQ(ring.count(), 10);
  const std::vector<charts::PieSection> sections = charts::pieSections(values);
  for (int i = 0; i < ring.count(); ++i) {
    SCOPED_TRACE(i);
    QPieSlice* slice = ring.slices().at(i);
    EXPECT_NEAR(slice->startAngle(), sections[static_cast<std::size_t>(i)].startAngle, 1e-6);
    EXPECT_NEAR(slice->angleSpan(), sections[static_cast<std::size_t>(i)].span, 1e-6);
    EXPECT_EQ(slice->color(), colours().chartSeries[static_cast<std::size_t>(i) % 8]);
    EXPECT_FALSE(slice->isLabelVisible());
    EXPECT_EQ(slice->pen().widthF(), charts::kPieSectionSpace);
  }
  const charts::PieRowLayout row = charts::pieRowLayout(chart.size());
  EXPECT_DOUBLE_EQ(ring.pieSize(), row.pieSize);
  EXPECT_DOUBLE_EQ(ring.holeSize(), row.holeSize);
  QChart* drawn = ring.chart();
  EXPECT_FALSE(drawn->legend()->isVisible());
  EXPECT_EQ(drawn->animationOptions(), QChart::SeriesAnimations);
  EXPECT_EQ(drawn->animationDuration(), charts::kAnimationMs);
  EXPECT_EQ(drawn->animationEasingCurve().type(), QEasingCurve::Linear);
  EXPECT_EQ(chart.findChild<QChartView*>(QStringLiteral("pieChartRing"))->geometry(), row.pie.toRect());
  EXPECT_EQ(legendEntries(chart), 8);
  expectOneNode(chart, QStringLiteral("Pie chart"));
  QTest::qWait(2 * charts::kAnimationMs);
  testsupport::saveScreenshot(chart, QStringLiteral("money_pie_chart_ten_slices"));

  // New figures of the same slices move the ring; fewer slices drop sections.
  chart.setData({slices({1, 1}), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  EXPECT_EQ(ring.count(), 2);
  EXPECT_DOUBLE_EQ(ring.slices().at(1)->angleSpan(), 180);
  EXPECT_EQ(legendEntries(chart), 2);
  chart.setData({slices({3, 1}), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  EXPECT_DOUBLE_EQ(ring.slices().at(0)->angleSpan(), 270);
  EXPECT_DOUBLE_EQ(ring.slices().at(1)->startAngle(), 270);

  // Many slices move in place as well, whichever of them change: the last
  // one, all but the last, or the last to one that takes no room; and the
  // ring takes new slices or drops a few on the way.
  std::vector<double> many(40, 1.0);
  many[0] = 41;
  chart.setData({slices(many), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  many[0] = 1;
  many[39] = 41;
  chart.setData({slices(many), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  ASSERT_EQ(ring.count(), 40);
  EXPECT_DOUBLE_EQ(ring.slices().at(0)->angleSpan(), 4.5);
  EXPECT_DOUBLE_EQ(ring.slices().at(39)->angleSpan(), 184.5);
  EXPECT_EQ(legendEntries(chart), 8);
  std::vector<double> others = many;
  for (std::size_t i = 0; i + 1 < others.size(); ++i) others[i] = static_cast<double>(i % 7 + 1);
  std::vector<double> lastGone = others;
  lastGone.back() = -3;
  std::vector<double> grown = others;
  grown.insert(grown.end(), {5, 0.5, 9});
  std::vector<double> shrunk(grown.begin(), grown.end() - 4);
  shrunk.front() = 60;
  for (const std::vector<double>& next : {others, lastGone, grown, shrunk}) {
    chart.setData({slices(next), QStringLiteral("No data"), QStringLiteral("Pie chart")});
    ASSERT_EQ(ring.count(), static_cast<int>(next.size()));
    const std::vector<charts::PieSection> moved = charts::pieSections(next);
    for (int i = 0; i < ring.count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(ring.slices().at(i)->startAngle(), moved[static_cast<std::size_t>(i)].startAngle, 1e-6);
      EXPECT_NEAR(ring.slices().at(i)->angleSpan(), moved[static_cast<std::size_t>(i)].span, 1e-6);
    }
  }
}

TEST(MoneyPieChart, SingleSliceFillsTheRingWithoutAGap) {
  PiePanel panel;
  panel.setTitle(QStringLiteral("Expenses by category"));
  panel.chart().setData({slices({250}), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  panel.resize(420, 190);
  panel.show();
  QPieSeries& ring = ringOf(panel.chart());
  ASSERT_EQ(ring.count(), 1);
  EXPECT_DOUBLE_EQ(ring.slices().at(0)->angleSpan(), 360);
  EXPECT_EQ(ring.slices().at(0)->pen().style(), Qt::NoPen);
  EXPECT_EQ(legendEntries(panel.chart()), 1);
  EXPECT_EQ(panel.chart().height(), 120);
  auto* title = panel.findChild<QLabel*>(QStringLiteral("piePanelTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Expenses by category"));
  // 16 of margin, the title, 12 of space, then the chart.
  EXPECT_EQ(title->geometry().left(), 16);
  EXPECT_EQ(title->geometry().top(), 16);
  EXPECT_EQ(panel.chart().geometry().top(), title->geometry().bottom() + 1 + 12);
  QTest::qWait(2 * charts::kAnimationMs);  // the ring grows in first
  testsupport::saveScreenshot(panel, QStringLiteral("pie_panel_single_slice"));
}

MoneyBarChart::Data cashFlow(std::function<void(int)> onTap) {
  MoneyBarChart::Data data;
  for (int month = 1; month <= 12; ++month) {
    data.labels << QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    data.values.push_back((month % 3 == 0 ? -1 : 1) * 100.0 * month);
  }
  data.positiveColor = colours().positive;
  data.negativeColor = colours().negative;
  data.semanticLabel = QStringLiteral("Cash flow bar chart for the last 12 months");
  data.onBarTap = std::move(onTap);
  return data;
}

TEST(MoneyBarChart, TapOnABarCallsBackWithItsPosition) {
  std::vector<int> tapped;
  MoneyBarChart chart;
  chart.setData(cashFlow([&tapped](int bar) { tapped.push_back(bar); }));
  chart.resize(600, 200);
  chart.show();
  expectOneNode(chart, QStringLiteral("Cash flow bar chart for the last 12 months"));
  const charts::BarChartLayout layout = charts::barChartLayout(chart.size(), chart.data().values, 2);
  ASSERT_EQ(layout.bars.size(), 12u);
  EXPECT_DOUBLE_EQ(layout.slot, 50);
  EXPECT_DOUBLE_EQ(layout.barWidth, 30);
  EXPECT_EQ(layout.fontSize, 11);
  for (const int bar : {0, 2, 5, 11}) {
    const QRectF r = layout.bars[static_cast<std::size_t>(bar)].rect;
    // Just beyond the bar's edge still counts; the negative bars hang below the line.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(static_cast<int>(r.right()) + 3,
                                                        static_cast<int>(r.center().y())));
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 2, 5, 11}));
  // Between bars, above them, and on the label band: nothing.
  tapped.clear();
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.slot), 5));
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(25, static_cast<int>(layout.labelBand.center().y())));
  EXPECT_TRUE(tapped.empty());
  testsupport::saveScreenshot(chart, QStringLiteral("money_bar_chart_cash_flow"));
}

TEST(MoneyBarChart, WithoutATapActionTapsPassThrough) {
  QWidget host;
  auto* chart = new MoneyBarChart(&host);
  chart->setData(cashFlow(nullptr));
  chart->resize(600, 200);
  host.show();
  bool passed = false;
  struct Catcher : QObject {
    bool* passed;
    explicit Catcher(bool* p) : passed(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) *passed = true;
      return false;
    }
  } catcher(&passed);
  host.installEventFilter(&catcher);
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(25, 100));
  EXPECT_TRUE(passed);
}

TEST(MoneyBarChart, NewFiguresMoveOverTheChartAnimation) {
  MoneyBarChart chart;
  chart.setData(cashFlow(nullptr));
  chart.resize(600, 200);
  chart.show();
  auto* animation = chart.findChild<QVariantAnimation*>(QStringLiteral("chartAnimation"));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), charts::kAnimationMs);
  EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::Linear);
  EXPECT_NE(animation->state(), QAbstractAnimation::Running);  // the first figures stand at once

  MoneyBarChart::Data zeros = cashFlow(nullptr);
  std::fill(zeros.values.begin(), zeros.values.end(), 0.0);
  chart.setData(zeros);
  EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_TRUE(testsupport::spinUntil([&] { return animation->state() == QAbstractAnimation::Stopped; }));
  // All zero: the axis is 0 to 1 and every bar is flat on the line.
  const charts::BarChartLayout layout = charts::barChartLayout(chart.size(), chart.data().values, 2);
  EXPECT_EQ(layout.axis, (charts::ValueRange{0, 1}));
  testsupport::saveScreenshot(chart, QStringLiteral("money_bar_chart_all_zero"));
}

MoneyLineChart::Data netWorth(int months, std::function<void(int)> onTap) {
  MoneyLineChart::Data data;
  for (int i = 0; i < months; ++i) {
    data.labels << QStringLiteral("%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
    data.values.push_back(10000 + 800 * i - (i % 4) * 600);
  }
  data.color = colours().chartSeries[0];
  data.semanticLabel = QStringLiteral("Net worth trend line chart for the last 12 months");
  data.onPointTap = std::move(onTap);
  return data;
}

TEST(MoneyLineChart, TapNearAPointCallsBackWithItsPosition) {
  std::vector<int> tapped;
  MoneyLineChart chart;
  chart.setData(netWorth(12, [&tapped](int point) { tapped.push_back(point); }));
  chart.resize(480, 180);
  chart.show();
  expectOneNode(chart, QStringLiteral("Net worth trend line chart for the last 12 months"));
  const charts::LineChartLayout layout = charts::lineChartLayout(chart.size(), chart.data().values);
  for (const int point : {0, 4, 7, 11}) {
    const QPointF p = layout.points[static_cast<std::size_t>(point)];
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(static_cast<int>(p.x()) + (point == 11 ? -6 : 6),
                                                        static_cast<int>(p.y()) + 6));
  }
  EXPECT_EQ(tapped, (std::vector<int>{0, 4, 7, 11}));
  tapped.clear();
  const QPointF between = (layout.points[2] + layout.points[3]) / 2;
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(static_cast<int>(between.x()), 2));
  EXPECT_TRUE(tapped.empty());
  testsupport::saveScreenshot(chart, QStringLiteral("money_line_chart_net_worth"));
}

TEST(MoneyLineChart, WithoutValuesItTakesNoSpace) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* chart = new MoneyLineChart(&host);
  auto* below = new QLabel(QStringLiteral("Below"), &host);
  layout->addWidget(chart);
  layout->addWidget(below);
  layout->addStretch();
  chart->setData(netWorth(0, [](int) {}));
  host.resize(300, 300);
  host.show();
  layout->activate();
  EXPECT_EQ(chart->height(), 0);
  EXPECT_EQ(below->geometry().top(), 0);

  chart->setData(netWorth(3, [](int) {}));
  layout->activate();
  EXPECT_GT(chart->height(), 0);
  EXPECT_GT(below->geometry().top(), 0);
}

}  // namespace
}  // namespace pv
