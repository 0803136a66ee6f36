// The dashboard's gauge of one budgeted category: a 270° arc from lower left
// through the top, filled by the share spent, with a needle, the spent text
// in the middle and the limit below.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/foundation/design/design_system.h"

namespace pv {

class BudgetGauge final : public QWidget {
 public:
  struct Figures {
    QString label;
    double spent = 0;
    double budget = 0;
    bool isIncome = false;  // more is better
    QString spentText;
    QString budgetText;
  };

  // `size`: the side of the square the gauge fits (the dashboard's is 140).
  explicit BudgetGauge(double size = 140, QWidget* parent = nullptr);

  void setFigures(Figures figures);
  void setFinanceColors(const FinanceColors& colours);
  [[nodiscard]] const BudgetGaugeLook& look() const noexcept { return look_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  double size_;
  Figures figures_;
  FinanceColors colours_;
  BudgetGaugeLook look_;
};

}  // namespace pv
