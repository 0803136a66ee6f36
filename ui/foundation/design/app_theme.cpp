#include "ui/foundation/design/app_theme.h"

#include <algorithm>
#include <cmath>

#include "ui/foundation/design/tonal_palette.h"

namespace pv {
namespace {

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

ColorScheme ColorScheme::fromSeed(const QColor& seed, Brightness brightness) {
  const LchColor source = lchOf(seed);
  const TonalPalette primary(source.hue, std::max(source.chroma, 48.0));
  const TonalPalette secondary(source.hue, 16);
  const TonalPalette tertiary(std::fmod(source.hue + 60, 360), 24);
  const TonalPalette neutral(source.hue, 4);
  const TonalPalette neutralVariant(source.hue, 8);
  const TonalPalette error(25, 84);
  const bool light = brightness == Brightness::light;
  // Tones of the accent roles: the role, its text, its container, the text on that.
  const double role = light ? 40 : 80;
  const double onRole = light ? 100 : 20;
  const double container = light ? 90 : 30;
  const double onContainer = light ? 10 : 90;
  ColorScheme scheme;
  scheme.brightness = brightness;
  scheme.primary = primary.tone(role);
  scheme.onPrimary = primary.tone(onRole);
  scheme.primaryContainer = primary.tone(container);
  scheme.onPrimaryContainer = primary.tone(onContainer);
  scheme.secondary = secondary.tone(role);
  scheme.onSecondary = secondary.tone(onRole);
  scheme.secondaryContainer = secondary.tone(container);
  scheme.onSecondaryContainer = secondary.tone(onContainer);
  scheme.tertiary = tertiary.tone(role);
  scheme.onTertiary = tertiary.tone(onRole);
  scheme.error = error.tone(role);
  scheme.onError = error.tone(onRole);
  scheme.surface = neutral.tone(light ? 98 : 6);
  scheme.onSurface = neutral.tone(light ? 10 : 90);
  scheme.surfaceContainer = neutral.tone(light ? 94 : 12);
  scheme.surfaceVariant = neutralVariant.tone(light ? 90 : 30);
  scheme.onSurfaceVariant = neutralVariant.tone(light ? 30 : 80);
  scheme.outline = neutralVariant.tone(light ? 50 : 60);
  scheme.outlineVariant = neutralVariant.tone(light ? 80 : 30);
  return scheme;
}

AppTheme AppTheme::fromAccent(const QColor& accent, Brightness brightness, bool colourBlind) {
  return {ColorScheme::fromSeed(accent, brightness), financeColors(brightness, colourBlind)};
}

QPalette AppTheme::palette() const {
  const ColorScheme& s = scheme;
  QPalette p;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    const QColor text = disabled ? withAlpha(s.onSurface, 0.38) : s.onSurface;
    p.setColor(group, QPalette::Window, s.surface);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, s.surface);
    p.setColor(group, QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(group, QPalette::Button, s.surfaceContainer);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, s.error);
    p.setColor(group, QPalette::Highlight, disabled ? withAlpha(s.onSurface, 0.12) : s.primary);
    p.setColor(group, QPalette::HighlightedText, disabled ? text : s.onPrimary);
    p.setColor(group, QPalette::Link, s.primary);
    p.setColor(group, QPalette::LinkVisited, s.tertiary);
    p.setColor(group, QPalette::ToolTipBase, s.onSurface);
    p.setColor(group, QPalette::ToolTipText, s.surface);
    p.setColor(group, QPalette::Light, s.surfaceContainer);
    p.setColor(group, QPalette::Midlight, s.outlineVariant);
    p.setColor(group, QPalette::Mid, s.outline);
    p.setColor(group, QPalette::Dark, s.onSurfaceVariant);
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  return p;
}

}  // namespace pv
