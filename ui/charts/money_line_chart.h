// One value per month joined by a smooth line over a light fill: the
// dashboard's net-worth trend. Painted from chart_geometry.h; UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/charts/internal/chart_node.h"

namespace pv {

// objectName "moneyLineChart". Without values it draws nothing and asks for
// no space.
class MoneyLineChart final : public QWidget {
 public:
  struct Data {
    QStringList labels;          // one per point
    std::vector<double> values;  // one per point
    QColor color;
    QString semanticLabel;
    // Given the position of the point nearest the release of a tap.
    std::function<void(int)> onPointTap;
  };

  explicit MoneyLineChart(QWidget* parent = nullptr);

  void setData(Data data);
  [[nodiscard]] const Data& data() const noexcept { return data_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Data data_;
  charts::ValueTransition values_;
};

}  // namespace pv
