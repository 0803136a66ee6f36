// Putting the application's theme in place and taking it away: the
// palette, and the AppStyle that draws the design system's shapes in the
// theme's colour scheme. UI thread only.
#pragma once

#include <QPalette>
#include <QString>

#include <optional>

#include "ui/foundation/design/app_theme.h"

namespace pv {

// The application's look at one moment: its palette, and its style's name
// and colour scheme (none when the style is not an AppStyle).
struct AppLook {
  QPalette palette;
  QString styleName;
  std::optional<ColorScheme> scheme;
};

// Makes `theme` the application's: its palette, and an AppStyle in its
// colour scheme (the one in place gets the new scheme); the widgets there
// have the palette when it returns. Gives the look the application had
// before, for restoreAppLook.
AppLook installAppTheme(const AppTheme& theme);

// Puts back a look that installAppTheme gave: the style, then the palette.
void restoreAppLook(const AppLook& look);

}  // namespace pv
