// One signed amount per period or day as bars from a zero line: the cash-flow
// and last-30-days reports, the dashboard's cash-flow card. Painted from
// chart_geometry.h; UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/charts/internal/chart_node.h"

namespace pv {

// objectName "moneyBarChart".
class MoneyBarChart final : public QWidget {
 public:
  struct Data {
    QStringList labels;          // one per bar
    std::vector<double> values;  // one per bar, signed
    QColor positiveColor;        // bars of 0 or more
    QColor negativeColor;
    QString semanticLabel;
    // Given the bar's position on release of a tap on it; none: taps are ignored.
    std::function<void(int)> onBarTap;
  };

  explicit MoneyBarChart(QWidget* parent = nullptr);

  void setData(Data data);
  [[nodiscard]] const Data& data() const noexcept { return data_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] qsizetype longestLabel() const;

  Data data_;
  charts::ValueTransition values_;
};

}  // namespace pv
