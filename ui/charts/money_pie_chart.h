// Shares of a total as a ring with a legend: expense or income by category or
// payee in the reports, the portfolio's allocation. Draws exactly the slices
// it is given, in their order and colours. UI thread only.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <vector>

class QChartView;
class QLabel;
class QPieSeries;
class QScrollArea;

namespace pv {

struct PieSlice {
  QString label;
  double value = 0;  // expected positive
  QColor color;
};

namespace charts {
class PieLegend;
}

// objectName "moneyPieChart"; its parts: "pieChartEmptyText" (a label),
// "pieChartRing" (the ring's chart view), "pieChartLegend" (whose property
// "entryCount" is the number of slices listed).
class MoneyPieChart final : public QWidget {
 public:
  struct Data {
    std::vector<PieSlice> slices;  // in drawing order
    QString emptyText;             // shown when there is nothing to draw
    QString semanticLabel;         // the chart's one accessible name
  };

  explicit MoneyPieChart(QWidget* parent = nullptr);
  ~MoneyPieChart() override;

  void setData(Data data);
  [[nodiscard]] const Data& data() const noexcept { return data_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void placeParts();

  Data data_;
  QLabel* empty_;
  QChartView* ring_;
  QPieSeries* series_;
  QScrollArea* legendScroll_;
  charts::PieLegend* legend_;
};

// A card holding a title and, below it, a pie chart 120 high. objectName
// "piePanel", the title "piePanelTitle".
class PiePanel final : public QFrame {
 public:
  explicit PiePanel(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  [[nodiscard]] MoneyPieChart& chart() noexcept { return *chart_; }

 private:
  QLabel* title_;
  MoneyPieChart* chart_;
};

}  // namespace pv
