// The chart above a report's grid: the builder's description drawn with the
// money charts, its colour roles and palette positions taken from the
// theme's finance colours. UI thread only.
#pragma once

#include <QWidget>

#include "reports/builder/report_data.h"
#include "ui/charts/money_bar_chart.h"
#include "ui/charts/money_pie_chart.h"

class QGridLayout;

namespace pv {

struct FinanceColors;

[[nodiscard]] QColor chartRoleColor(ChartColorRole role, const FinanceColors& colours);
// The palette position taken modulo the palette's length; grey with no palette.
[[nodiscard]] QColor paletteColor(int index, const FinanceColors& colours);
[[nodiscard]] MoneyBarChart::Data barChartData(const ReportBarChart& chart, const FinanceColors& colours);
[[nodiscard]] MoneyPieChart::Data pieChartData(const ReportPiePanel& panel, const FinanceColors& colours);

// objectName "report-chart"; a bar chart "report-bar-chart" of the chart's
// height, a pie "report-pie", or the pair "report-income-pie" and
// "report-expense-pie": side by side with equal widths from the pair's
// width on, else income above expense.
class ReportChartBlock final : public QWidget {
 public:
  ReportChartBlock(const ReportChart& chart, const FinanceColors& colours, QWidget* parent = nullptr);

  // Another chart of the same shape drawn by the charts on screen, which
  // move to the new figures; false, with nothing changed, for another shape.
  bool setChart(const ReportChart& chart, const FinanceColors& colours);

  [[nodiscard]] bool sideBySide() const noexcept { return sideBySide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrangePair(bool sideBySide);

  std::size_t shape_ = 0;  // the chart's alternative
  MoneyBarChart* bars_ = nullptr;
  PiePanel* pie_ = nullptr;
  std::optional<ReportPiePair> pair_;
  QGridLayout* pairLayout_ = nullptr;
  PiePanel* income_ = nullptr;
  PiePanel* expense_ = nullptr;
  bool sideBySide_ = false;
};

}  // namespace pv
