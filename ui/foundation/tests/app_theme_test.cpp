#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include "screenshots.h"
#include "scoped_app_theme.h"
#include "ui/foundation/design/app_style.h"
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
}

AppTheme slateTeal(Brightness brightness) {
  return AppTheme::fromAccent(presetById(QStringLiteral("slate_teal")).accent, brightness, false);
}

// A card on a red page, so that what the rounded corner leaves out shows.
struct CardPage {
  CardPage() {
    page.setObjectName(QStringLiteral("themePage"));
    page.setAutoFillBackground(true);
    QPalette red = page.palette();
    red.setColor(QPalette::Window, Qt::red);
    page.setPalette(red);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(10, 10, 10, 10);
    card = new QFrame;
    card->setObjectName(QStringLiteral("themeCard"));
    card->setProperty("card", true);
    auto* inCard = new QVBoxLayout(card);
    inCard->addWidget(new QLabel(QStringLiteral("Groceries")));
    button = new QPushButton(QStringLiteral("Details"));
    inCard->addWidget(button);
    layout->addWidget(card);
    page.resize(220, 120);
    page.show();
  }
  [[nodiscard]] QImage shot() { return page.grab().toImage(); }
  [[nodiscard]] QRgb pixelAt(const QImage& image, QPoint inCard) const {
    return image.pixel(card->mapTo(&page, inCard));
  }

  QWidget page;
  QFrame* card = nullptr;
  QPushButton* button = nullptr;
};

TEST(AppStyle, PaintsACardAsARoundedOutlineOnTheSurface) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = slateTeal(brightness);
    const testsupport::ScopedAppTheme themed(theme);
    CardPage shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.page));
    const QImage image = shown.shot();
    const QRect box = shown.card->rect();
    EXPECT_EQ(shown.pixelAt(image, QPoint(box.center().x(), 4)), theme.scheme.surface.rgb());
    EXPECT_EQ(shown.pixelAt(image, QPoint(box.center().x(), 0)), theme.scheme.outlineVariant.rgb());
    EXPECT_EQ(shown.pixelAt(image, QPoint(0, box.center().y())), theme.scheme.outlineVariant.rgb());
    EXPECT_EQ(shown.pixelAt(image, QPoint(box.center().x(), box.bottom())), theme.scheme.outlineVariant.rgb());
    EXPECT_EQ(shown.pixelAt(image, QPoint(0, 0)), QColor(Qt::red).rgb()) << "the corner is rounded off";
    EXPECT_EQ(shown.pixelAt(image, QPoint(2, 2)), QColor(Qt::red).rgb());
    // The border takes its pixel from the contents, and what sits on the
    // card keeps the application's colours.
    EXPECT_EQ(shown.card->contentsRect(), box.adjusted(1, 1, -1, -1));
    EXPECT_EQ(shown.button->palette().color(QPalette::Button), theme.palette().color(QPalette::Button));
    EXPECT_FALSE(shown.card->testAttribute(Qt::WA_SetPalette));

    // On the theme's own page, for the eye.
    shown.page.setPalette(QPalette());
    auto* amount = new QLabel(QStringLiteral("\u221242.50"));
    QPalette negative = amount->palette();
    negative.setColor(QPalette::WindowText, theme.finance.negative);
    amount->setPalette(negative);
    shown.card->layout()->addWidget(amount);
    testsupport::saveScreenshot(shown.page, brightness == Brightness::light ? QStringLiteral("theme_card_light")
                                                                            : QStringLiteral("theme_card_dark"));
  }
}

TEST(AppStyle, TakesANewSchemeInPlaceAndHandsTheOldLookBack) {
  const QString styleBefore = QApplication::style()->name();
  CardPage shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.page));
  const QPoint topEdge(shown.card->width() / 2, 0);
  const AppTheme light = slateTeal(Brightness::light);
  const AppTheme dark = slateTeal(Brightness::dark);
  {
    const testsupport::ScopedAppTheme themed(light);
    const auto* style = dynamic_cast<const AppStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // The widgets shown have the palette at once, not an event later.
    const auto text = [&] { return shown.page.palette().color(QPalette::WindowText); };
    EXPECT_EQ(text(), light.palette().color(QPalette::WindowText));
    EXPECT_EQ(shown.pixelAt(shown.shot(), topEdge), light.scheme.outlineVariant.rgb());
    {
      // The root's change of theme: the same style, another scheme.
      const testsupport::ScopedAppTheme darker(dark);
      EXPECT_EQ(QApplication::style(), style);
      EXPECT_EQ(text(), dark.palette().color(QPalette::WindowText));
      const QImage image = shown.shot();
      EXPECT_EQ(shown.pixelAt(image, topEdge), dark.scheme.outlineVariant.rgb());
      EXPECT_EQ(shown.pixelAt(image, QPoint(topEdge.x(), 4)), dark.scheme.surface.rgb());
    }
    EXPECT_EQ(text(), light.palette().color(QPalette::WindowText));
    EXPECT_EQ(shown.pixelAt(shown.shot(), topEdge), light.scheme.outlineVariant.rgb());
  }
  EXPECT_EQ(dynamic_cast<const AppStyle*>(QApplication::style()), nullptr);
  EXPECT_EQ(QApplication::style()->name(), styleBefore);
  EXPECT_NE(shown.pixelAt(shown.shot(), topEdge), light.scheme.outlineVariant.rgb());
  EXPECT_EQ(shown.card->contentsRect(), shown.card->rect()) << "a plain frame again";
}

TEST(AppStyle, DrawsTheRailsCheckedButtonOnARoundedSecondaryContainer) {
  const AppTheme theme = slateTeal(Brightness::light);
  const testsupport::ScopedAppTheme themed(theme);
  QWidget rail;
  rail.setObjectName(QStringLiteral("navigationRail"));
  auto* column = new QVBoxLayout(&rail);
  auto* checked = new QPushButton(QStringLiteral("Home"));
  auto* other = new QPushButton(QStringLiteral("Accounts"));
  for (QPushButton* button : {checked, other}) {
    button->setCheckable(true);
    button->setFixedSize(120, 40);
    column->addWidget(button);
  }
  checked->setChecked(true);
  rail.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
  const QImage image = rail.grab().toImage();
  const auto pixelOn = [&](QPushButton* button, QPoint point) { return image.pixel(button->mapTo(&rail, point)); };
  EXPECT_EQ(image.pixel(0, 0), theme.scheme.surface.rgb());
  EXPECT_EQ(pixelOn(checked, QPoint(4, 20)), theme.scheme.secondaryContainer.rgb());
  EXPECT_EQ(pixelOn(checked, QPoint(60, 2)), theme.scheme.secondaryContainer.rgb());
  EXPECT_EQ(pixelOn(checked, QPoint(0, 0)), theme.scheme.surface.rgb()) << "a corner of radius 16";
  EXPECT_NE(pixelOn(other, QPoint(4, 20)), theme.scheme.secondaryContainer.rgb());
}

TEST(AppStyle, HidesAPasswordBehindBullets) {
  const testsupport::ScopedAppTheme themed(slateTeal(Brightness::light));
  QLineEdit field;
  field.setEchoMode(QLineEdit::Password);
  field.setText(QStringLiteral("abc"));
  EXPECT_EQ(field.displayText(), QStringLiteral("\u2022\u2022\u2022"));
}

}  // namespace
}  // namespace pv
