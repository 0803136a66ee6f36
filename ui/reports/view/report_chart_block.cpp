#include "ui/reports/view/report_chart_block.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/foundation/design/design_system.h"

namespace pv {

QColor chartRoleColor(ChartColorRole role, const FinanceColors& colours) {
  return role == ChartColorRole::positive ? colours.positive : colours.negative;
}

QColor paletteColor(int index, const FinanceColors& colours) {
  const auto length = static_cast<int>(colours.chartSeries.size());
  if (length == 0) return QColor(Qt::gray);
  return colours.chartSeries[static_cast<std::size_t>(((index % length) + length) % length)];
}

MoneyBarChart::Data barChartData(const ReportBarChart& chart, const FinanceColors& colours) {
  return {.labels = chart.labels,
          .values = chart.values,
          .positiveColor = chartRoleColor(chart.positiveColor, colours),
          .negativeColor = chartRoleColor(chart.negativeColor, colours),
          .semanticLabel = chart.semanticLabel,
          .onBarTap = {}};
}

MoneyPieChart::Data pieChartData(const ReportPiePanel& panel, const FinanceColors& colours) {
  MoneyPieChart::Data data{.slices = {}, .emptyText = panel.emptyText, .semanticLabel = panel.semanticLabel};
  data.slices.reserve(panel.slices.size());
  for (const ReportPieSlice& slice : panel.slices) {
    data.slices.push_back({slice.label, slice.value, paletteColor(slice.paletteIndex, colours)});
  }
  return data;
}

namespace {

void fill(PiePanel& widget, const ReportPiePanel& panel, const FinanceColors& colours) {
  widget.setTitle(panel.title);
  widget.chart().setData(pieChartData(panel, colours));
}

PiePanel* piePanel(const ReportPiePanel& panel, const FinanceColors& colours, const char* name, QWidget* parent) {
  auto* widget = new PiePanel(parent);
  widget->setObjectName(QString::fromLatin1(name));
  fill(*widget, panel, colours);
  return widget;
}

}  // namespace

ReportChartBlock::ReportChartBlock(const ReportChart& chart, const FinanceColors& colours, QWidget* parent)
    : QWidget(parent), shape_(chart.index()) {
  setObjectName(QStringLiteral("report-chart"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (const auto* bars = std::get_if<ReportBarChart>(&chart)) {
    bars_ = new MoneyBarChart(this);
    bars_->setObjectName(QStringLiteral("report-bar-chart"));
    bars_->setData(barChartData(*bars, colours));
    bars_->setFixedHeight(bars->height);
    column->addWidget(bars_);
  } else if (const auto* pie = std::get_if<ReportPiePanel>(&chart)) {
    pie_ = piePanel(*pie, colours, "report-pie", this);
    column->addWidget(pie_);
  } else {
    pair_ = std::get<ReportPiePair>(chart);
    pairLayout_ = new QGridLayout();
    pairLayout_->setContentsMargins(0, 0, 0, 0);
    pairLayout_->setSpacing(pair_->gap);
    column->addLayout(pairLayout_);
    income_ = piePanel(pair_->income, colours, "report-income-pie", this);
    expense_ = piePanel(pair_->expense, colours, "report-expense-pie", this);
    arrangePair(false);
  }
}

bool ReportChartBlock::setChart(const ReportChart& chart, const FinanceColors& colours) {
  if (chart.index() != shape_) return false;
  if (const auto* bars = std::get_if<ReportBarChart>(&chart)) {
    bars_->setData(barChartData(*bars, colours));
    bars_->setFixedHeight(bars->height);
  } else if (const auto* pie = std::get_if<ReportPiePanel>(&chart)) {
    fill(*pie_, *pie, colours);
  } else {
    pair_ = std::get<ReportPiePair>(chart);
    pairLayout_->setSpacing(pair_->gap);
    fill(*income_, pair_->income, colours);
    fill(*expense_, pair_->expense, colours);
    arrangePair(width() >= pair_->sideBySideFrom);
  }
  return true;
}

void ReportChartBlock::arrangePair(bool sideBySide) {
  if (pairLayout_->count() > 0 && sideBySide == sideBySide_) return;
  sideBySide_ = sideBySide;
  pairLayout_->removeWidget(income_);
  pairLayout_->removeWidget(expense_);
  pairLayout_->addWidget(income_, 0, 0);
  pairLayout_->addWidget(expense_, sideBySide ? 0 : 1, sideBySide ? 1 : 0);
  // Equal widths side by side; one full-width column when stacked.
  pairLayout_->setColumnStretch(0, 1);
  pairLayout_->setColumnStretch(1, sideBySide ? 1 : 0);
}

void ReportChartBlock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (pair_.has_value()) arrangePair(event->size().width() >= pair_->sideBySideFrom);
}

}  // namespace pv
