// The application's theme, built from one accent colour: a colour scheme of
// tonal roles in the manner of Material 3, the finance colours for its
// brightness, and the widgets' palette made from them. The scheme's shapes
// (cards, the navigation rail) are drawn by AppStyle (app_style.h).
#pragma once

#include <QColor>
#include <QPalette>

#include "ui/foundation/design/design_system.h"

namespace pv {

struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary;
  QColor error, onError;
  QColor surface, onSurface, surfaceContainer, surfaceVariant, onSurfaceVariant;
  QColor outline, outlineVariant;

  // Primary from the seed's hue (chroma at least 48), secondary the same hue
  // muted, tertiary 60° on, neutrals nearly grey; light roles at tones
  // 40/100/90/10, dark at 80/20/30/90.
  [[nodiscard]] static ColorScheme fromSeed(const QColor& seed, Brightness brightness);
};

struct AppTheme {
  static constexpr int kCardRadius = 14;
  static constexpr int kCardBorder = 1;
  static constexpr int kSpacing = 8;  // the unit of the layout's gaps

  ColorScheme scheme;
  FinanceColors finance;

  [[nodiscard]] static AppTheme fromAccent(const QColor& accent, Brightness brightness, bool colourBlind);

  [[nodiscard]] QPalette palette() const;
};

}  // namespace pv
