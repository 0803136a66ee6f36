// The card at the top of the Holdings tab: the total value in the base
// currency, today's change with its percent and the total gain, then the
// conversion note with the "≈" mark of missing rates. At least 520 pixels
// wide the figures follow the value on its row; narrower they wrap under
// it. UI thread only.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/decimal.h"
#include "database/values/accounts/account_money_style.h"
#include "ui/foundation/design/design_system.h"

class QBoxLayout;
class QLabel;
class QWidget;

namespace pv {

struct HoldingsSummaryParts {
  Decimal totalValue;
  Decimal dayChange;
  double dayChangePercent = 0;
  Decimal totalGain;
  FinanceColors colours;
  MoneyStyle baseStyle;
  std::optional<QString> note;
  QStringList oneToOneCodes;
  QStringList atCostCodes;
};

// objectName "holdings-summary"; its parts "holdings-total-value",
// "holdings-today", "holdings-total-gain", "holdings-note" and
// "holdings-fx-fallback" (only with a note and a code to name).
class HoldingsSummaryHeader final : public QFrame {
 public:
  static constexpr int kWideFrom = 520;

  explicit HoldingsSummaryHeader(const HoldingsSummaryParts& parts, QWidget* parent = nullptr);

  [[nodiscard]] bool wide() const noexcept { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* figure(const QString& name, const QString& label, const QString& value, bool positive,
                  const FinanceColors& colours);
  void arrange(bool wide);

  bool wide_ = false;
  bool arranged_ = false;
  QBoxLayout* row_;
  QWidget* valueBlock_;
  QWidget* figures_;
};

}  // namespace pv
