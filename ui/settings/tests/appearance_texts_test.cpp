#include <gtest/gtest.h>

#include <QPalette>

#include <list>

#include "app/navigation/shell_inputs.h"
#include "ui/settings/appearance/appearance_texts.h"
#include "ui/settings/appearance/hex_accent_field.h"
#include "ui/settings/appearance/theme_preview.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_page.h"

namespace pv {
namespace {

TEST(HexAccent, ReadsSixOrEightDigitsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<QRgb> colour;
  } cases[] = {
      {"#1e8e6f", 0xFF1E8E6Fu},
      {"1E8E6F", 0xFF1E8E6Fu},
      {"  #1E8E6F \t", 0xFF1E8E6Fu},
      {"##1E8E6F", 0xFF1E8E6Fu},  // every "#" goes
      {"1E#8E6F", 0xFF1E8E6Fu},
      {"80FF0000", 0x80FF0000u},  // its own alpha
      {"#00000000", 0x00000000u},
      {"1E8E6", std::nullopt},
      {"1G8E6F", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"1E8E6F000", std::nullopt},
      {"1E 8E6F", std::nullopt},
      {"0x1E8E6F", std::nullopt},
      {"+1E8E6F", std::nullopt},
      {"FF1E8E6F0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHexAccent(QString::fromUtf8(c.text)), c.colour);
  }
  EXPECT_EQ(hexAccentText(QColor::fromRgba(0x801E8E6Fu)), QStringLiteral("#1E8E6F"));
  EXPECT_EQ(hexAccentText(QColor::fromRgba(0xFF00000Au)), QStringLiteral("#00000A"));
}

TEST(PreviewAmounts, CarryTheirSignAndTheMarks) {
  const struct {
    NumberFormatChoice format;
    const char16_t* paycheck;
    const char16_t* groceries;
    const char16_t* transfer;
  } cases[] = {
      {NumberFormatChoice::commaPoint, u"+$2,500.00", u"\u2212$85.40", u"\u2212$300.00"},
      {NumberFormatChoice::pointComma, u"+$2.500,00", u"\u2212$85,40", u"\u2212$300,00"},
      {NumberFormatChoice::spaceComma, u"+$2\u00A0500,00", u"\u2212$85,40", u"\u2212$300,00"},
      {NumberFormatChoice::apostrophePoint, u"+$2'500.00", u"\u2212$85.40", u"\u2212$300.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(storedCode(c.format).toStdString());
    const std::vector<PreviewAmountLine> lines = previewAmountLines(marksOf(c.format));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], (PreviewAmountLine{QStringLiteral("Paycheck"), QString::fromUtf16(c.paycheck),
                                           PreviewMoney::income, true}));
    EXPECT_EQ(lines[1], (PreviewAmountLine{QStringLiteral("Groceries"), QString::fromUtf16(c.groceries),
                                           PreviewMoney::expense, false}));
    EXPECT_EQ(lines[2], (PreviewAmountLine{QStringLiteral("Transfer to Savings"), QString::fromUtf16(c.transfer),
                                           PreviewMoney::transfer, false}));
  }
}

TEST(AppearanceLists, OfferWhatTheTableSays) {
  const std::u16string numbers[] = {u"Automatic (from this computer's region)", u"1,234.56", u"1.234,56",
                                    u"1\u00A0234,56", u"1'234.56"};
  for (std::size_t i = 0; i < std::size(kNumberFormatChoices); ++i) {
    EXPECT_EQ(numberFormatItemLabel(kNumberFormatChoices[i]), QString::fromStdU16String(numbers[i])) << i;
  }
  const char* dates[] = {"Automatic (from this computer's region)", "31/12/2026", "12/31/2026", "2026-12-31"};
  for (std::size_t i = 0; i < std::size(kDateFormatChoices); ++i) {
    EXPECT_EQ(dateFormatItemLabel(kDateFormatChoices[i]), QString::fromUtf8(dates[i])) << i;
  }

  using L = LanguageChoice;
  const struct {
    std::vector<Locale> enabled;
    std::vector<L> offered;
  } languages[] = {
      {{}, {}},
      {{{"en", "US"}}, {}},  // one language: no row at all
      {{{"en", "US"}, {"it", ""}}, {L::automatic, L::english, L::italian}},
      {{{"es", "ES"}, {"en", "GB"}, {"it", "IT"}}, {L::automatic, L::english, L::italian, L::spanish}},
      {{{"en", ""}, {"de", "DE"}}, {L::automatic, L::english}},
  };
  for (const auto& c : languages) {
    EXPECT_EQ(offeredLanguageChoices(c.enabled), c.offered) << c.enabled.size();
  }
  EXPECT_EQ(languageItemLabel(L::automatic), QStringLiteral("Automatic"));
  EXPECT_EQ(languageItemLabel(L::italian), QStringLiteral("Italiano"));
}

TEST(AppearanceLists, TheSystemModeTakesThePalettesBrightness) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x12, 0x14, 0x16));
  QPalette light;
  light.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF6));
  EXPECT_EQ(shownBrightness(ThemeMode::system, dark), Brightness::dark);
  EXPECT_EQ(shownBrightness(ThemeMode::system, light), Brightness::light);
  EXPECT_EQ(shownBrightness(ThemeMode::light, dark), Brightness::light);
  EXPECT_EQ(shownBrightness(ThemeMode::dark, light), Brightness::dark);
}

TEST(SettingsTabs, HaveTheirOrderLabelsAndTextForms) {
  const struct {
    SettingsTab tab;
    const char* label;
    const char* text;
  } cases[] = {
      {SettingsTab::appearance, "Appearance", "SettingsTab.appearance"},
      {SettingsTab::currencyQuotes, "Currency & Quotes", "SettingsTab.currencyQuotes"},
      {SettingsTab::connections, "Connections", "SettingsTab.connections"},
      {SettingsTab::document, "Document", "SettingsTab.document"},
      {SettingsTab::account, "Account", "SettingsTab.account"},
      {SettingsTab::softwareUpdate, "Software Update", "SettingsTab.softwareUpdate"},
  };
  ASSERT_EQ(std::size(kAllSettingsTabs), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(kAllSettingsTabs[i], cases[i].tab) << i;
    EXPECT_EQ(settingsTabLabel(cases[i].tab), QString::fromUtf8(cases[i].label));
    EXPECT_EQ(toString(cases[i].tab), QString::fromUtf8(cases[i].text));
    EXPECT_EQ(settingsTabIndex(kAllSettingsTabs, cases[i].tab), static_cast<int>(i));
  }
  const SettingsTab some[] = {SettingsTab::document, SettingsTab::account, SettingsTab::document};
  EXPECT_EQ(settingsTabIndex(some, SettingsTab::document), 0) << "the first that holds it";
  EXPECT_EQ(settingsTabIndex(some, SettingsTab::appearance), std::nullopt);
}

TEST(FirstOrNull, GivesTheFirstElementOrNone) {
  EXPECT_EQ(firstOrNull(std::vector<int>{}), std::nullopt);
  EXPECT_EQ(firstOrNull(std::vector<int>{7, 8}), 7);
  EXPECT_EQ(firstOrNull(std::list<QString>{QStringLiteral("EUR")}), QStringLiteral("EUR"));
}

}  // namespace
}  // namespace pv
