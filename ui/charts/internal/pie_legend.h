// The pie chart's legend: the first eight slices, each a colour square, the
// label cut to the free width and its share of the total. Painted; UI thread.
#pragma once

#include <QWidget>

#include <vector>

namespace pv {
struct PieSlice;
}

namespace pv::charts {

class PieLegend final : public QWidget {
 public:
  explicit PieLegend(QWidget* parent = nullptr);

  // `total`: the sum of every slice's value, listed or not.
  void setSlices(const std::vector<PieSlice>& slices, double total);
  // The height the listed entries need.
  [[nodiscard]] int contentHeight() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Entry {
    QString label;
    QString percent;
    QColor color;
  };
  std::vector<Entry> entries_;
};

}  // namespace pv::charts
