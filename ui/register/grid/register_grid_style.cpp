#include "ui/register/grid/register_grid_style.h"

#include <algorithm>

#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"

namespace pv {

namespace {

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

double worstContrast(const QColor& candidate, std::span<const QColor> backgrounds) {
  double worst = 1e9;
  for (const QColor& b : backgrounds) worst = std::min(worst, contrastRatio(candidate, b));
  return worst;
}

constexpr double kMutedContrast = 4.5;
constexpr double kTagContrast = 3.0;

}  // namespace

QColor composited(const QColor& top, const QColor& bottom) {
  const double a = static_cast<double>(top.alphaF());
  const auto mix = [a](float over, float under) {
    return std::clamp(static_cast<double>(over) * a + static_cast<double>(under) * (1 - a), 0.0, 1.0);
  };
  return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                          static_cast<float>(mix(top.greenF(), bottom.greenF())),
                          static_cast<float>(mix(top.blueF(), bottom.blueF())), 1.0f);
}

RegisterGridStyle registerGridStyle(const AppTheme& theme) {
  const ColorScheme& s = theme.scheme;
  RegisterGridStyle style;
  style.background = s.surface;
  style.rowColour = s.surface;
  style.activatedColour = composited(withAlpha(s.primary, 0.08), s.surface);
  style.checkedColour = withAlpha(s.primary, 0.08);
  // The scheme has no high surface container: the plain surface stands in.
  style.readOnlyBackground = s.surface;
  style.iconColour = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
  style.disabledIconColour = withAlpha(s.onSurface, 0.38);
  style.menuBackground = s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface;
  style.outerBorder = s.outline;
  style.cellBorder = s.outlineVariant.isValid() ? s.outlineVariant : s.outline;
  style.currentCellBorderFocused = s.primary;
  style.currentCellBorderUnfocused = s.outline;
  style.sortIconColour = s.primary;
  style.headerTextColour = s.onSurface;
  style.cellTextColour = s.onSurface;
  style.finance = theme.finance;
  return style;
}

const RegisterGridTexts& registerGridLocaleText() {
  static const RegisterGridTexts texts{
      QStringLiteral("Unfreeze"),
      QStringLiteral("Freeze to start"),
      QStringLiteral("Freeze to end"),
      QStringLiteral("Auto fit"),
      QStringLiteral("Hide column"),
      QStringLiteral("Set columns"),
      QStringLiteral("Column title"),
      QStringLiteral("Set filter"),
      QStringLiteral("Reset filter"),
      QStringLiteral("Column"),
      QStringLiteral("Type"),
      QStringLiteral("Value"),
      QStringLiteral("All columns"),
      {QStringLiteral("Contains"), QStringLiteral("Equals"), QStringLiteral("Starts with"),
       QStringLiteral("Ends with"), QStringLiteral("Greater than"), QStringLiteral("Greater than or equal to"),
       QStringLiteral("Less than"), QStringLiteral("Less than or equal to")},
      {QStringLiteral("Su"), QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
       QStringLiteral("Fr"), QStringLiteral("Sa")},
      QStringLiteral("Hour"),
      QStringLiteral("Minute"),
      QStringLiteral("Loading"),
  };
  return texts;
}

std::optional<QColor> readableTagTextColor(std::optional<quint32> argb, const QColor& activated,
                                           const QColor& rowColour) {
  if (!argb || *argb == kNoTagColour) return std::nullopt;
  const QColor colour = QColor::fromRgba(*argb);
  if (contrastRatio(colour, rowColour) < kTagContrast || contrastRatio(colour, activated) < kTagContrast) {
    return std::nullopt;
  }
  return colour;
}

QColor mutedKeepingContrast(const QColor& colour, std::span<const QColor> backgrounds) {
  const QColor& first = backgrounds.front();
  // The steps are the floating-point ones: nine tries from 0.40, the last
  // a hair above 0.
  for (double t = 0.40; t > 0; t -= 0.05) {
    const QColor candidate = lerpColor(colour, first, t);
    if (worstContrast(candidate, backgrounds) >= kMutedContrast) return candidate;
  }
  if (worstContrast(colour, backgrounds) >= kMutedContrast) return colour;
  const QColor target = relativeLuminance(first) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
  for (double s = 0.05; s < 1; s += 0.05) {
    const QColor candidate = lerpColor(colour, target, s);
    if (worstContrast(candidate, backgrounds) >= kMutedContrast) return candidate;
  }
  return target;
}

}  // namespace pv
