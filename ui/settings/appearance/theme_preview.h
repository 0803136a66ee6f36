// The live preview of the Appearance tab: two buttons and a chip, three
// amount lines in the money colours, the chart series colours and the text
// contrast verdict, all in the theme it is given. UI thread only.
#pragma once

#include <QFrame>
#include <QString>

#include <vector>

#include "core/money.h"
#include "ui/foundation/design/app_theme.h"

class QLabel;

namespace pv {

enum class PreviewMoney { income, expense, transfer };

struct PreviewAmountLine {
  QString label;
  QString amount;  // with its sign: "+$2,500.00", "−$85.40"
  PreviewMoney money;
  bool incoming;
  friend bool operator==(const PreviewAmountLine&, const PreviewAmountLine&) = default;
};

// Paycheck, Groceries and Transfer to Savings, in dollars with two places
// and `marks`. Pure.
[[nodiscard]] std::vector<PreviewAmountLine> previewAmountLines(const NumberMarks& marks);

class ThemePreview final : public QFrame {
 public:
  explicit ThemePreview(QWidget* parent = nullptr);

  void showTheme(const AppTheme& theme, const NumberMarks& marks);
  // Whether the theme's text on its surface met the contrast test.
  [[nodiscard]] bool contrastMet() const noexcept { return contrastMet_; }

 private:
  class SeriesStrip;

  QWidget* primary_;
  QLabel* chip_;
  std::vector<QLabel*> icons_;
  std::vector<QLabel*> labels_;
  std::vector<QLabel*> amounts_;
  SeriesStrip* series_;
  QLabel* seriesLabel_;
  QLabel* verdictIcon_;
  QLabel* verdict_;
  bool contrastMet_ = true;
};

}  // namespace pv
