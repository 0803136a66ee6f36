// The application's style: the platform's style with the design system's
// shapes drawn in the theme's colour scheme, in place of a style sheet that
// Qt would match against every widget. Cards (property card=true) get a
// surface background and a rounded 1-pixel outline-variant border (what sits
// on them keeps the application's palette); the
// navigation rail (objectName "navigationRail") a surface background and
// checked buttons on a rounded secondary-container pill. UI thread only.
#pragma once

#include <QProxyStyle>
#include <QString>

#include "ui/foundation/design/app_theme.h"

namespace pv {

class AppStyle final : public QProxyStyle {
 public:
  static constexpr int kRailButtonRadius = 16;

  // Over a new instance of the style called `baseName` (the platform's
  // default when no style has that name).
  AppStyle(const ColorScheme& scheme, const QString& baseName);

  [[nodiscard]] const ColorScheme& scheme() const noexcept { return scheme_; }
  // Repaints the cards and the rail in the new scheme.
  void setScheme(const ColorScheme& scheme);

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  [[nodiscard]] QRect subElementRect(SubElement element, const QStyleOption* option,
                                     const QWidget* widget) const override;
  [[nodiscard]] int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returned) const override;

 private:
  ColorScheme scheme_;
};

}  // namespace pv
