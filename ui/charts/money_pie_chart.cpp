#include "ui/charts/money_pie_chart.h"

#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/charts/chart_geometry.h"
#include "ui/charts/internal/chart_node.h"
#include "ui/charts/internal/pie_legend.h"

namespace pv {
namespace {

std::vector<double> valuesOf(const std::vector<PieSlice>& slices) {
  std::vector<double> values;
  values.reserve(slices.size());
  for (const PieSlice& s : slices) values.push_back(s.value);
  return values;
}

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// A ring with this many more slices than wanted drops them one by one;
// past that it is made anew.
constexpr qsizetype kSlicesDroppedInPlace = 4;

}  // namespace

MoneyPieChart::MoneyPieChart(QWidget* parent)
    : QWidget(parent),
      empty_(new QLabel(this)),
      ring_(new QChartView(this)),
      series_(new QPieSeries()),
      legendScroll_(new QScrollArea(this)),
      legend_(new charts::PieLegend()) {
  setObjectName(QStringLiteral("moneyPieChart"));
  charts::presentAsOneNode(*this);

  empty_->setObjectName(QStringLiteral("pieChartEmptyText"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFont(sized(font(), charts::kBodyMediumSize));
  empty_->setForegroundRole(QPalette::PlaceholderText);

  const charts::PieRowLayout row = charts::pieRowLayout(QSizeF(charts::kUnboundedWidth, charts::kPieBox));
  series_->setPieSize(row.pieSize);
  series_->setHoleSize(row.holeSize);
  auto* chart = new QChart();
  chart->addSeries(series_);
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins());
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(charts::kAnimationMs);
  chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
  ring_->setChart(chart);
  ring_->setObjectName(QStringLiteral("pieChartRing"));
  ring_->setRenderHint(QPainter::Antialiasing);
  ring_->setFrameShape(QFrame::NoFrame);
  ring_->setBackgroundBrush(Qt::NoBrush);
  ring_->viewport()->setAutoFillBackground(false);
  ring_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ring_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);

  legendScroll_->setWidget(legend_);
  legendScroll_->setWidgetResizable(true);
  legendScroll_->setFrameShape(QFrame::NoFrame);
  legendScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  legendScroll_->setBackgroundRole(QPalette::Window);
  legendScroll_->viewport()->setAutoFillBackground(false);
  legend_->setAutoFillBackground(false);

  refresh();
}

MoneyPieChart::~MoneyPieChart() = default;

void MoneyPieChart::setData(Data data) {
  data_ = std::move(data);
  refresh();
}

QSize MoneyPieChart::sizeHint() const {
  return {static_cast<int>(charts::kUnboundedWidth), static_cast<int>(charts::kPieBox)};
}

QSize MoneyPieChart::minimumSizeHint() const {
  return {static_cast<int>(charts::kPieBox + charts::kPieLegendGap), static_cast<int>(charts::kPieBox)};
}

void MoneyPieChart::refresh() {
  setAccessibleName(data_.semanticLabel);
  const std::vector<double> values = valuesOf(data_.slices);
  const bool empty = charts::pieIsEmpty(values);
  empty_->setText(data_.emptyText);
  empty_->setVisible(empty);
  ring_->setVisible(!empty);
  legendScroll_->setVisible(!empty);
  if (empty) {
    series_->clear();
    legend_->setSlices({}, 0);
    return;
  }

  const std::vector<charts::PieSection> sections = charts::pieSections(values);
  const double space = charts::pieSectionSpace(values);
  const QPen edge = space > 0 ? QPen(palette().color(QPalette::Window), space) : QPen(Qt::NoPen);
  auto dress = [&](QPieSlice& slice, std::size_t i) {
    slice.setLabel(data_.slices[i].label);
    slice.setLabelVisible(false);
    slice.setColor(data_.slices[i].color);
    // The space between sections is the surface showing through their edges.
    slice.setPen(edge);
  };
  // A slice below zero cannot be drawn as a share; it takes no room.
  auto valueOf = [&](std::size_t i) { return sections[i].span > 0 ? values[i] : 0; };
  const auto count = static_cast<qsizetype>(values.size());
  const qsizetype kept = series_->count();
  if (kept == 0 || kept - count > kSlicesDroppedInPlace) {
    // A new ring, dressed apart and handed over at once, grows in: each
    // slice a series takes or drops lays out all of its slices again.
    QList<QPieSlice*> fresh;
    fresh.reserve(count);
    for (std::size_t i = 0; i < values.size(); ++i) {
      fresh.push_back(new QPieSlice());
      dress(*fresh.back(), i);
      fresh.back()->setValue(valueOf(i));
    }
    series_->clear();
    series_->append(fresh);
  } else {
    // The slices on the ring move to their new sizes, then the ring takes
    // or drops the rest. Each value a series is told of lays out all of its
    // slices again: the values are set unheard, the last one first to
    // another value, and the series then hears of that one alone.
    while (series_->count() > count) series_->remove(series_->slices().back());
    const QList<QPieSlice*> slices = series_->slices();
    const qsizetype moved = slices.size();
    for (qsizetype i = 0; i < moved; ++i) {
      const auto at = static_cast<std::size_t>(i);
      dress(*slices[i], at);
      const QSignalBlocker quiet(slices[i]);
      slices[i]->setValue(i + 1 < moved ? valueOf(at) : (valueOf(at) == 0 ? 1 : 2 * valueOf(at)));
    }
    slices.back()->setValue(valueOf(static_cast<std::size_t>(moved - 1)));
    QList<QPieSlice*> added;
    for (auto i = static_cast<std::size_t>(moved); i < values.size(); ++i) {
      added.push_back(new QPieSlice());
      dress(*added.back(), i);
      added.back()->setValue(valueOf(i));
    }
    if (!added.isEmpty()) series_->append(added);
  }
  legend_->setSlices(data_.slices, charts::sliceTotal(values));
  placeParts();
}

void MoneyPieChart::placeParts() {
  empty_->setGeometry(rect());
  const charts::PieRowLayout row = charts::pieRowLayout(size());
  ring_->setGeometry(row.pie.toRect());
  if (ring_->chart() != nullptr) ring_->chart()->setPlotArea(QRectF(QPointF(0, 0), row.pie.size()));
  const int legendHeight = std::min(legend_->contentHeight(), static_cast<int>(row.legend.height()));
  legendScroll_->setGeometry(static_cast<int>(row.legend.x()), (height() - legendHeight) / 2,
                             static_cast<int>(row.legend.width()), legendHeight);
}

void MoneyPieChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

void MoneyPieChart::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh();
}

PiePanel::PiePanel(QWidget* parent) : QFrame(parent), title_(new QLabel(this)), chart_(new MoneyPieChart(this)) {
  setObjectName(QStringLiteral("piePanel"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(0);
  title_->setObjectName(QStringLiteral("piePanelTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(sized(font(), charts::kTitleSmallSize, QFont::Medium));
  layout->addWidget(title_, 0, Qt::AlignLeft);
  layout->addSpacing(12);
  chart_->setFixedHeight(static_cast<int>(charts::kPieBox));
  layout->addWidget(chart_);
}

void PiePanel::setTitle(const QString& title) { title_->setText(title); }

}  // namespace pv
