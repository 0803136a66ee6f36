#include "ui/foundation/design/design_system.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace pv {
namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

std::vector<QColor> series(std::initializer_list<QRgb> values) {
  std::vector<QColor> out;
  for (const QRgb value : values) out.push_back(argb(value));
  return out;
}

double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& colour) {
  return 0.2126 * linear(static_cast<double>(colour.redF())) + 0.7152 * linear(static_cast<double>(colour.greenF())) +
         0.0722 * linear(static_cast<double>(colour.blueF()));
}

std::span<const ThemePreset> themePresets() {
  static const std::array<ThemePreset, 9> kPresets{{
      {QStringLiteral("slate_teal"), QStringLiteral("Slate Teal"), QStringLiteral("Calm, trustworthy"), argb(0xFF0E7C7B)},
      {QStringLiteral("indigo"), QStringLiteral("Indigo"), QStringLiteral("Modern, confident"), argb(0xFF4F46E5)},
      {QStringLiteral("royal_gold"), QStringLiteral("Royal & Gold"), QStringLiteral("Premium navy"), argb(0xFF1E3A8A)},
      {QStringLiteral("emerald"), QStringLiteral("Emerald"), QStringLiteral("Growth"), argb(0xFF059669)},
      {QStringLiteral("graphite"), QStringLiteral("Graphite"), QStringLiteral("Ultra-clean near-mono"), argb(0xFF475569)},
      {QStringLiteral("midnight"), QStringLiteral("Midnight"), QStringLiteral("Dark-first, bold"), argb(0xFF22D3EE)},
      {QStringLiteral("plum"), QStringLiteral("Plum"), QStringLiteral("Jewel-tone"), argb(0xFF7C3AED)},
      {QStringLiteral("copper"), QStringLiteral("Copper"), QStringLiteral("Warm amber"), argb(0xFFD97706)},
      {QStringLiteral("brackel_green"), QStringLiteral("Brackel Green"), QStringLiteral("The original"), argb(0xFF1E8E6F)},
  }};
  return kPresets;
}

const ThemePreset& presetById(const QString& id) {
  const std::span<const ThemePreset> presets = themePresets();
  const auto found = std::find_if(presets.begin(), presets.end(), [&](const ThemePreset& p) { return p.id == id; });
  return found != presets.end() ? *found : presets.front();
}

const FinanceColors& financeColors(Brightness brightness, bool colourBlind) {
  static const std::vector<QColor> kColourBlindSeries =
      series({0xFFE69F00, 0xFF56B4E9, 0xFF009E73, 0xFFF0E442, 0xFF0072B2, 0xFFD55E00, 0xFFCC79A7, 0xFF999999});
  static const FinanceColors kStandardLight{
      argb(0xFF15803D), argb(0xFFB91C1C), argb(0xFF1D4ED8), argb(0xFF92400E), argb(0xFF475569),
      series({0xFF1565C0, 0xFF2E7D32, 0xFFC62828, 0xFF6A1B9A, 0xFFB26A00, 0xFF00838F, 0xFFAD1457, 0xFF4E342E})};
  static const FinanceColors kStandardDark{
      argb(0xFF4ADE80), argb(0xFFFCA5A5), argb(0xFF93C5FD), argb(0xFFFCD34D), argb(0xFF94A3B8),
      series({0xFF64B5F6, 0xFF81C784, 0xFFFF8A80, 0xFFBA68C8, 0xFFFFB74D, 0xFF4DD0E1, 0xFFF06292, 0xFFA1887F})};
  static const FinanceColors kColourBlindLight{argb(0xFF1D4ED8), argb(0xFFC2410C), argb(0xFF7E22CE),
                                               argb(0xFF854D0E), argb(0xFF475569), kColourBlindSeries};
  static const FinanceColors kColourBlindDark{argb(0xFF7DB8FF), argb(0xFFFDBA74), argb(0xFFD8B4FE),
                                              argb(0xFFFCD34D), argb(0xFF94A3B8), kColourBlindSeries};
  if (colourBlind) return brightness == Brightness::light ? kColourBlindLight : kColourBlindDark;
  return brightness == Brightness::light ? kStandardLight : kStandardDark;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int from, int to) {
    return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

FinanceColors FinanceColors::lerp(const std::optional<FinanceColors>& other, double t) const {
  if (!other.has_value()) return *this;
  FinanceColors out{lerpColor(positive, other->positive, t), lerpColor(negative, other->negative, t),
                    lerpColor(transfer, other->transfer, t), lerpColor(warning, other->warning, t),
                    lerpColor(neutral, other->neutral, t), {}};
  for (std::size_t i = 0; i < chartSeries.size(); ++i) {
    out.chartSeries.push_back(
        lerpColor(chartSeries[i], i < other->chartSeries.size() ? other->chartSeries[i] : chartSeries[i], t));
  }
  return out;
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double first = relativeLuminance(a);
  const double second = relativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

bool meetsAA(const QColor& a, const QColor& b) { return contrastRatio(a, b) >= 4.5; }

BudgetGaugeLook budgetGaugeLook(double spent, double budget, bool isIncome, const QString& budgetText,
                                const FinanceColors& colours) {
  BudgetGaugeLook look;
  if (budget > 0) {
    look.fraction = std::clamp(spent / budget, 0.0, 1.0);
  } else {
    look.fraction = spent > 0 ? 1.0 : 0.0;
  }
  look.overLimit = !isIncome && budget > 0 && spent > budget;
  if (budget <= 0) {
    look.arc = colours.neutral;
  } else if (isIncome) {
    look.arc = colours.positive;
  } else {
    const double used = spent / budget;
    look.arc = used >= 1.0 ? colours.negative : used >= 0.75 ? colours.warning : colours.positive;
  }
  look.track = colours.neutral;
  look.track.setAlphaF(0.2F);
  look.caption = budget > 0 ? QStringLiteral("of ") + budgetText : QStringLiteral("No budget set");
  return look;
}

BudgetGaugeGeometry budgetGaugeGeometry(const QRectF& area, double fraction) {
  BudgetGaugeGeometry geometry;
  geometry.centre = area.center();
  geometry.radius = std::min(area.width(), area.height()) / 2.0 * 0.85;
  geometry.strokeWidth = 0.2 * geometry.radius;
  // Clockwise on screen: y grows downward.
  const double angle = qDegreesToRadians(BudgetGaugeGeometry::kStartAngle + fraction * BudgetGaugeGeometry::kSweep);
  geometry.needleEnd = geometry.centre + QPointF(std::cos(angle), std::sin(angle)) * geometry.radius;
  return geometry;
}

}  // namespace pv
