#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/preferences/language_preference.h"
#include "app/state/state_container.h"
#include "database/tests/qt_printing.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/appearance/appearance_tab.h"
#include "ui/settings/appearance/hex_accent_field.h"
#include "ui/settings/appearance/swatch.h"
#include "ui/settings/appearance/theme_preview.h"
#include "ui/settings/tests/settings_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

class AppearanceTabTest : public testsupport::SettingsFixture {
 protected:
  explicit AppearanceTabTest(std::vector<Override> more = {}) : SettingsFixture(std::move(more)) {}

  AppearanceTab& tab() {
    if (!tab_) {
      tab_ = std::make_unique<AppearanceTab>(*container_);
      tab_->resize(760, tab_->sizeHint().height());
      tab_->show();
    }
    return *tab_;
  }
  template <class W = QWidget>
  W* named(const QString& name) {
    W* found = tab().findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // Swatch has no meta-object of its own: found by name and type.
  Swatch* swatch(const QString& name) { return dynamic_cast<Swatch*>(named(name)); }
  std::vector<Swatch*> swatches() {
    std::vector<Swatch*> all;
    for (QAbstractButton* each : tab().findChildren<QAbstractButton*>()) {
      if (auto* one = dynamic_cast<Swatch*>(each)) all.push_back(one);
    }
    return all;
  }
  void click(const QString& name) { QTest::mouseClick(named(name), Qt::LeftButton); }
  ThemeChoice choice() { return container_->read(themeControllerProvider); }
  ThemeController& theme() { return container_->controller(themeControllerProvider); }
  QStringList selectedSwatches() {
    QStringList names;
    for (Swatch* each : swatches()) {
      if (each->selected()) names << each->objectName();
    }
    return names;
  }
  void apply(const QString& text) {
    auto* field = named<QLineEdit>(u"settings-hex-accent"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::mouseClick(named(u"settings-hex-accent-apply"_s), Qt::LeftButton);
  }
  QString hexError() { return named<HexAccentField>(u"settings-hex-accent-row"_s)->errorText(); }
  bool themeFileWritten() { return folder_.content(kThemeFile) != "<none>"; }

  std::unique_ptr<AppearanceTab> tab_;
};

TEST_F(AppearanceTabTest, ASwatchChoosesItsAccentAndOnlyItShowsSelected) {
  EXPECT_EQ(selectedSwatches(), QStringList{u"settings-preset-slate_teal"_s});
  EXPECT_EQ(swatch(u"settings-custom-1"_s)->accessibleName(), u"Custom color 1"_s);
  EXPECT_EQ(swatch(u"settings-preset-royal_gold"_s)->accessibleName(), u"Royal & Gold"_s);
  EXPECT_EQ(swatches().size(), 9U + 16U);

  click(u"settings-custom-3"_s);
  EXPECT_EQ(choice().customAccent, 0xFFF59E0Bu);
  EXPECT_EQ(choice().presetId, u"slate_teal"_s) << "the preset stays";
  EXPECT_EQ(selectedSwatches(), QStringList{u"settings-custom-3"_s});

  click(u"settings-preset-indigo"_s);
  EXPECT_EQ(choice().presetId, u"indigo"_s);
  EXPECT_EQ(choice().customAccent, std::nullopt);
  EXPECT_EQ(selectedSwatches(), QStringList{u"settings-preset-indigo"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return theme().lastWrite().isFinished(); }));
  EXPECT_TRUE(folder_.content(kThemeFile).contains("indigo"));

  // The check mark reads on its colour: black on amber, white on indigo.
  EXPECT_FALSE(swatch(u"settings-custom-3"_s)->whiteCheck());
  EXPECT_TRUE(swatch(u"settings-preset-indigo"_s)->whiteCheck());
}

TEST_F(AppearanceTabTest, TheHexFieldAppliesOnlyWhatParsesAndSaysWhatItWants) {
  apply(u"#12345"_s);
  EXPECT_EQ(hexError(), u"Enter a hex color like #1E8E6F"_s);
  EXPECT_EQ(choice(), ThemeChoice{});
  EXPECT_FALSE(themeFileWritten()) << "nothing saved";

  auto* field = named<QLineEdit>(u"settings-hex-accent"_s);
  field->selectAll();
  QTest::keyClicks(field, u" #1e8e6f"_s);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(hexError(), QString());
  EXPECT_EQ(choice().customAccent, 0xFF1E8E6Fu);
  EXPECT_EQ(selectedSwatches(), QStringList()) << "no swatch has this colour";

  apply(u"1E8E6FZ"_s);
  EXPECT_EQ(hexError(), u"Enter a hex color like #1E8E6F"_s);
  EXPECT_EQ(choice().customAccent, 0xFF1E8E6Fu);
  apply(u"80FF0000"_s);
  EXPECT_EQ(hexError(), QString());
  EXPECT_EQ(choice().customAccent, 0x80FF0000u) << "with its own alpha";

  // Another accent chosen elsewhere leaves the typed text as it is.
  click(u"settings-custom-10"_s);
  EXPECT_EQ(field->text(), u"80FF0000"_s);
}

TEST_F(AppearanceTabTest, TheHexFieldStartsFromACustomAccent) {
  theme().setCustomAccent(QColor::fromRgba(0xFF3B82F6u));
  EXPECT_EQ(named<QLineEdit>(u"settings-hex-accent"_s)->text(), u"#3B82F6"_s);
  EXPECT_EQ(selectedSwatches(), QStringList{u"settings-custom-10"_s});
}

TEST_F(AppearanceTabTest, TheModeAndTheResetRowKeepTheColourBlindSetting) {
  click(u"settings-mode-dark"_s);
  EXPECT_EQ(choice().mode, ThemeMode::dark);
  EXPECT_TRUE(named<QAbstractButton>(u"settings-mode-dark"_s)->isChecked());
  EXPECT_FALSE(named<QAbstractButton>(u"settings-mode-system"_s)->isChecked());
  click(u"settings-colorblind"_s);
  EXPECT_TRUE(choice().colorblind);
  click(u"settings-preset-plum"_s);
  click(u"settings-custom-5"_s);

  auto* reset = named<QAbstractButton>(u"settings-reset-theme"_s);
  EXPECT_EQ(reset->accessibleName(), u"Reset theme to default"_s);
  EXPECT_EQ(reset->findChildren<QLabel*>().last()->text(), u"Slate Teal \u00B7 System"_s);
  click(u"settings-reset-theme"_s);
  EXPECT_EQ(choice(), (ThemeChoice{.colorblind = true}));
  EXPECT_EQ(selectedSwatches(), QStringList{u"settings-preset-slate_teal"_s});
  EXPECT_TRUE(named<QAbstractButton>(u"settings-mode-system"_s)->isChecked());
  EXPECT_TRUE(named<QCheckBox>(u"settings-colorblind"_s)->isChecked());

  // A change made elsewhere shows at once.
  theme().setColorblind(false);
  EXPECT_FALSE(named<QCheckBox>(u"settings-colorblind"_s)->isChecked());
}

TEST_F(AppearanceTabTest, TheFormatListsSetTheirChoiceAndExplainAutomatic) {
  auto* numbers = named<QComboBox>(u"settings-number-format"_s);
  auto* dates = named<QComboBox>(u"settings-date-format"_s);
  auto* numberLine = named<QLabel>(u"settings-number-format-automatic-line"_s);
  auto* dateLine = named<QLabel>(u"settings-date-format-automatic-line"_s);
  EXPECT_EQ(numbers->itemText(1), u"1,234.56"_s);
  EXPECT_EQ(numbers->itemText(3), u"1\u00A0234,56"_s);
  EXPECT_EQ(numberLine->text(), u"Numbers are shown like 1.234,56."_s);
  EXPECT_EQ(dateLine->text(), u"Dates are shown like 12/31/2026."_s);
  EXPECT_TRUE(numberLine->isVisible());
  EXPECT_TRUE(dateLine->isVisible());
  EXPECT_EQ(named<QLabel>(u"settings-preview-amount-0"_s)->text(), u"+$2.500,00"_s);

  emit numbers->activated(1);
  EXPECT_EQ(container_->read(numberFormatControllerProvider), NumberFormatChoice::commaPoint);
  EXPECT_FALSE(numberLine->isVisible());
  EXPECT_EQ(named<QLabel>(u"settings-preview-amount-1"_s)->text(), u"\u2212$85.40"_s) << "the preview follows";
  emit dates->activated(3);
  EXPECT_EQ(container_->read(dateFormatControllerProvider), DateFormatChoice::yearMonthDay);
  EXPECT_FALSE(dateLine->isVisible());

  container_->controller(dateFormatControllerProvider).set(DateFormatChoice::automatic);
  EXPECT_EQ(dates->currentIndex(), 0);
  EXPECT_TRUE(dateLine->isVisible());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return container_->controller(numberFormatControllerProvider).lastWrite().isFinished(); }));
  EXPECT_TRUE(folder_.content(kNumberFormatFile).contains("cp"));
}

TEST_F(AppearanceTabTest, WithOneLanguageThereIsNoLanguageRow) {
  QWidget* row = named(u"settings-language-row"_s);
  EXPECT_FALSE(row->isVisible());
  EXPECT_EQ(tab().layout()->itemAt(0)->widget(), row);
  EXPECT_TRUE(tab().layout()->itemAt(0)->isEmpty()) << "it takes no space";
}

class TwoLanguagesTest : public AppearanceTabTest {
 protected:
  TwoLanguagesTest()
      : AppearanceTabTest({Override::of(enabledLanguagesProvider,
                                        ComputedProvider<std::vector<Locale>>(
                                            u"enabledLanguagesProvider"_s, [](Ref&) {
                                              return std::vector<Locale>{{u"en"_s, u"US"_s}, {u"it"_s, u""_s}};
                                            }))}) {}
};

TEST_F(TwoLanguagesTest, TheLanguageRowOffersTheEnabledLanguages) {
  auto* list = named<QComboBox>(u"settings-language"_s);
  EXPECT_TRUE(named(u"settings-language-row"_s)->isVisible());
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), u"Automatic"_s);
  EXPECT_EQ(list->itemText(2), u"Italiano"_s);
  emit list->activated(2);
  EXPECT_EQ(container_->read(languageControllerProvider), LanguageChoice::italian);
  container_->controller(languageControllerProvider).set(LanguageChoice::spanish);
  EXPECT_EQ(list->currentIndex(), 0) << "a choice not offered shows as automatic";
}

TEST(ThemePreviewVerdict, WarnsOfLowTextContrast) {
  ThemePreview preview;
  AppTheme theme = AppTheme::fromAccent(QColor(0x1E, 0x8E, 0x6F), Brightness::light, false);
  preview.showTheme(theme, NumberMarks{});
  auto* verdict = preview.findChild<QLabel*>(u"settings-preview-contrast"_s);
  EXPECT_TRUE(preview.contrastMet());
  EXPECT_EQ(verdict->text(), u"Text contrast meets WCAG AA"_s);
  theme.scheme.onSurface = QColor(0x9A, 0x9A, 0x9A);
  theme.scheme.surface = QColor(0xB0, 0xB0, 0xB0);
  preview.showTheme(theme, NumberMarks{});
  EXPECT_FALSE(preview.contrastMet());
  EXPECT_EQ(verdict->text(), u"Low text contrast \u2014 pick a different mode"_s);
}

TEST_F(AppearanceTabTest, Screenshots) {
  const struct {
    const char* name;
    ThemeMode mode;
    std::optional<quint32> accent;
    bool colorblind;
  } looks[] = {
      {"settings_appearance_light", ThemeMode::light, std::nullopt, false},
      {"settings_appearance_dark", ThemeMode::dark, std::nullopt, false},
      {"settings_appearance_custom_accent", ThemeMode::light, 0xFFEC4899u, false},
      {"settings_appearance_colorblind", ThemeMode::dark, std::nullopt, true},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    theme().setPreset(u"slate_teal"_s);
    theme().setMode(look.mode);
    if (look.accent) theme().setCustomAccent(QColor::fromRgba(*look.accent));
    theme().setColorblind(look.colorblind);
    const ThemeChoice now = choice();
    const testsupport::ScopedAppTheme applied(look.mode == ThemeMode::dark ? now.dark() : now.light());
    tab().resize(760, tab().sizeHint().height());
    EXPECT_EQ(swatch(u"settings-custom-14"_s)->selected(), look.accent.has_value());
    testsupport::saveScreenshot(tab(), QString::fromUtf8(look.name));
  }
}

}  // namespace
}  // namespace pv
