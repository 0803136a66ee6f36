// The design system's tokens: the theme presets and their accents, the
// finance colours (standard and colour-blind, light and dark), the contrast
// test of the appearance settings, and the budget gauge's figures.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace pv {

struct ThemePreset {
  QString id;
  QString name;
  QString description;
  QColor accent;
};

// In settings order; the first, slate_teal, is the default.
[[nodiscard]] std::span<const ThemePreset> themePresets();
// The preset with exactly this id; the default for any other.
[[nodiscard]] const ThemePreset& presetById(const QString& id);

enum class Brightness { light, dark };

struct FinanceColors {
  QColor positive;  // incomes, positive amounts, a budget below 75 %
  QColor negative;  // expenses, negative amounts, a budget at or over its limit
  QColor transfer;
  QColor warning;  // a budget from 75 %, warning icons
  QColor neutral;  // secondary text, the gauge's track
  std::vector<QColor> chartSeries;  // eight, used in turn

  // Each colour interpolated at t toward `other`; the series keeps this
  // set's length, an entry without a partner interpolating with itself.
  [[nodiscard]] FinanceColors lerp(const std::optional<FinanceColors>& other, double t) const;
  friend bool operator==(const FinanceColors&, const FinanceColors&) = default;
};

[[nodiscard]] const FinanceColors& financeColors(Brightness brightness, bool colourBlind);

// The toolkit's linear interpolation of two colours, channel by channel.
[[nodiscard]] QColor lerpColor(const QColor& a, const QColor& b, double t);

// WCAG 2 relative luminance of the opaque colour.
[[nodiscard]] double relativeLuminance(const QColor& colour);
// WCAG 2: (L1 + 0.05) / (L2 + 0.05) of the relative luminances.
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);
// A contrast of at least 4.5.
[[nodiscard]] bool meetsAA(const QColor& a, const QColor& b);

// What the budget gauge shows: its fraction and colours.
struct BudgetGaugeLook {
  double fraction = 0;  // 0 to 1
  bool overLimit = false;
  QColor arc;
  QColor track;
  // "of " and the limit's text, or "No budget set".
  QString caption;
};

[[nodiscard]] BudgetGaugeLook budgetGaugeLook(double spent, double budget, bool isIncome, const QString& budgetText,
                                              const FinanceColors& colours);

// The gauge's arcs in a painted area: the circle and the needle's end.
struct BudgetGaugeGeometry {
  QPointF centre;
  double radius = 0;
  double strokeWidth = 0;
  // Degrees clockwise from the positive x axis.
  static constexpr double kStartAngle = 135.0;
  static constexpr double kSweep = 270.0;
  QPointF needleEnd;
};

[[nodiscard]] BudgetGaugeGeometry budgetGaugeGeometry(const QRectF& area, double fraction);

}  // namespace pv
