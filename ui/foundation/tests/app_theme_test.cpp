#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "screenshots.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/tonal_palette.h"

namespace pv {
namespace {

TEST(TonalPalettes, ToneIsTheLightnessAndHueIsKept) {
  for (const QColor colour : {QColor(0x0E, 0x7C, 0x7B), QColor(0x4F, 0x46, 0xE5), QColor(200, 30, 30), QColor(128, 128, 128)}) {
    const LchColor lch = lchOf(colour);
    const QColor back = colourOf(lch);
    EXPECT_LE(std::abs(back.red() - colour.red()) + std::abs(back.green() - colour.green()) +
                  std::abs(back.blue() - colour.blue()),
              3)
        << colour.name().toStdString();
  }
  const TonalPalette vivid(lchOf(QColor(0x22, 0xD3, 0xEE)).hue, 120);  // beyond sRGB at most tones
  for (const double tone : {0.0, 10.0, 40.0, 80.0, 99.0, 100.0}) {
    EXPECT_NEAR(lchOf(vivid.tone(tone)).lightness, tone, 0.6) << tone;
  }
  EXPECT_EQ(vivid.tone(100), QColor(Qt::white));
  EXPECT_EQ(vivid.tone(0), QColor(Qt::black));
}

TEST(AppThemes, EveryPresetKeepsItsTextReadable) {
  for (const ThemePreset& preset : themePresets()) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(preset.id.toStdString() + (brightness == Brightness::light ? " light" : " dark"));
      const ColorScheme s = ColorScheme::fromSeed(preset.accent, brightness);
      EXPECT_TRUE(meetsAA(s.onPrimary, s.primary));
      EXPECT_TRUE(meetsAA(s.onPrimaryContainer, s.primaryContainer));
      EXPECT_TRUE(meetsAA(s.onSecondaryContainer, s.secondaryContainer));
      EXPECT_TRUE(meetsAA(s.onSurface, s.surface));
      EXPECT_TRUE(meetsAA(s.onSurfaceVariant, s.surfaceVariant));
      EXPECT_TRUE(meetsAA(s.onError, s.error));
      EXPECT_NEAR(lchOf(s.primary).lightness, brightness == Brightness::light ? 40 : 80, 0.6);
      const double hueGap = std::abs(lchOf(s.primary).hue - lchOf(preset.accent).hue);
      EXPECT_LT(std::min(hueGap, 360 - hueGap), 3.0) << "the accent's hue";
    }
  }
}

TEST(AppThemes, GiveThePaletteTheSchemesRolesAndTheFinanceSet) {
  const AppTheme dark = AppTheme::fromAccent(presetById(QStringLiteral("plum")).accent, Brightness::dark, true);
  EXPECT_EQ(dark.finance, financeColors(Brightness::dark, true));
  const QPalette palette = dark.palette();
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), dark.scheme.surface);
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), dark.scheme.primary);
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), dark.scheme.onPrimary);
  EXPECT_LT(palette.color(QPalette::Disabled, QPalette::WindowText).alphaF(), 0.5);
  EXPECT_TRUE(dark.styleSheet().contains(QStringLiteral("border-radius: 14px")));
  EXPECT_TRUE(dark.styleSheet().contains(dark.scheme.outlineVariant.name()));

  // A card on the page in both brightnesses, for the eye.
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const AppTheme theme = AppTheme::fromAccent(presetById(QStringLiteral("slate_teal")).accent, brightness, false);
    // As the application root applies it: to the whole application.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(theme.palette());
    QWidget page;
    page.setObjectName(QStringLiteral("themePage"));
    page.setAutoFillBackground(true);
    page.setStyleSheet(theme.styleSheet());
    auto* layout = new QVBoxLayout(&page);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("themeCard"));
    card->setProperty("card", true);
    auto* inCard = new QVBoxLayout(card);
    inCard->addWidget(new QLabel(QStringLiteral("Groceries")));
    auto* amount = new QLabel(QStringLiteral("−42.50"));
    QPalette negative = amount->palette();
    negative.setColor(QPalette::WindowText, theme.finance.negative);
    amount->setPalette(negative);
    inCard->addWidget(amount);
    layout->addWidget(card);
    page.resize(220, 120);
    testsupport::saveScreenshot(page, brightness == Brightness::light ? QStringLiteral("theme_card_light")
                                                                      : QStringLiteral("theme_card_dark"));
    QApplication::setPalette(before);
  }
}

}  // namespace
}  // namespace pv
