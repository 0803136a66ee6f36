#include <gtest/gtest.h>

#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <memory>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "database/tests/qt_printing.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/tests/settings_fixture.h"

namespace pv {
namespace {

using Tab = SettingsTab;

class SettingsPageTest : public testsupport::SettingsFixture {
 protected:
  std::optional<Tab> signal() { return container_->read(settingsJumpToTabProvider); }
  void ask(std::optional<Tab> tab) { container_->set(settingsJumpToTabProvider, tab); }
  bool signalCleared() {
    return QTest::qWaitFor([this] { return !signal().has_value(); });
  }
};

TEST_F(SettingsPageTest, OpensOnTheTabAskedForAndClearsTheAsking) {
  const struct {
    const char* name;
    std::optional<Tab> before;  // waiting when the page is made
    std::optional<Tab> shown;   // asked while it is on screen
    bool pageGoesFirst;       // before its clearing runs
    Tab tab;
    std::optional<Tab> after;
  } cases[] = {
      {"nothing asked", std::nullopt, std::nullopt, false, Tab::appearance, std::nullopt},
      {"asked before", Tab::document, std::nullopt, false, Tab::document, std::nullopt},
      {"asked on screen", std::nullopt, Tab::document, false, Tab::document, std::nullopt},
      {"asked before and again", Tab::currencyQuotes, Tab::softwareUpdate, false, Tab::softwareUpdate, std::nullopt},
      {"asked before, page gone", Tab::account, std::nullopt, true, Tab::account, Tab::account},
      {"asked on screen, page gone", std::nullopt, Tab::connections, true, Tab::connections, Tab::connections},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ask(c.before);
    auto page = std::make_unique<SettingsPage>(*container_);
    page->show();
    if (c.before) {
      EXPECT_EQ(page->currentTab(), *c.before) << "opens on it directly";
    }
    if (c.shown) ask(c.shown);
    EXPECT_EQ(page->currentTab(), c.tab);
    EXPECT_EQ(page->tabs().currentIndex(), page->pages().currentIndex());
    if (c.pageGoesFirst) page.reset();
    runQueued();
    EXPECT_EQ(signal(), c.after);
    ask(std::nullopt);
  }
}

TEST_F(SettingsPageTest, TheSameTabAgainIsHeardOnlyOnceCleared) {
  SettingsPage page(*container_);
  page.show();
  ask(Tab::document);
  EXPECT_EQ(page.currentTab(), Tab::document);
  page.tabs().setCurrentIndex(4);  // the user moves on to Account
  ask(Tab::document);                // not yet cleared: the same value tells nobody
  EXPECT_EQ(page.currentTab(), Tab::account);
  ASSERT_TRUE(signalCleared());
  ask(Tab::document);
  EXPECT_EQ(page.currentTab(), Tab::document);
  EXPECT_TRUE(signalCleared());
}

TEST_F(SettingsPageTest, ShowsSixTabsInOrderEachOverItsPage) {
  SettingsPage page(*container_);
  page.resize(700, 500);
  page.show();
  ASSERT_EQ(page.tabs().count(), 6);
  const char* labels[] = {"Appearance", "Currency && Quotes", "Connections", "Document", "Account", "Software Update"};
  const char* names[] = {"appearance", "currencyQuotes", "connections", "document", "account", "softwareUpdate"};
  const char* contents[] = {"settings-appearance",  "CurrencyQuotesTab", "settings-connections",
                            "settings-document", "settings-account",  "LoftdeskUpdateSection"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(page.tabs().tabText(i), QString::fromUtf8(labels[i]));
    QTest::mouseClick(&page.tabs(), Qt::LeftButton, {}, page.tabs().tabRect(i).center());
    EXPECT_EQ(page.tabs().currentIndex(), i);
    EXPECT_EQ(page.pages().currentWidget()->objectName(), QStringLiteral("settings-tab-") + QString::fromUtf8(names[i]));
    EXPECT_NE(page.pages().currentWidget()->findChild<QWidget*>(QString::fromUtf8(contents[i])), nullptr)
        << "the tab's own content";
  }
  for (const QWidget* child : page.findChildren<QWidget*>()) {
    EXPECT_FALSE(child->objectName().startsWith(QStringLiteral("settings-placeholder"))) << "no placeholder is left";
  }
  page.tabs().setCurrentIndex(0);
  const testsupport::ScopedAppTheme applied(ThemeChoice().light());
  testsupport::saveScreenshot(page, QStringLiteral("settings_page"));
  EXPECT_TRUE(page.tabs().usesScrollButtons());
  EXPECT_FALSE(page.tabs().expanding());
  EXPECT_FALSE(signal().has_value()) << "a click asks for nothing";
}

TEST_F(SettingsPageTest, OpeningATabSelectsSettingsThroughTheNavigationList) {
  container_->set(selectedSectionProvider, 3);
  ASSERT_TRUE(openSettingsTab(*container_, Tab::currencyQuotes));
  const std::vector<DestinationId> ids = container_->read(appDestinationIdsProvider);
  EXPECT_EQ(container_->read(selectedSectionProvider), requiredDestinationIndex(ids, DestinationId::settings));
  EXPECT_EQ(signal(), Tab::currencyQuotes);

  // A list without Settings: nothing changes.
  auto without = folder_.container({Override::of(
      appDestinationIdsProvider, ComputedProvider<std::vector<DestinationId>>(
                                     QStringLiteral("appDestinationIdsProvider"),
                                     [](Ref&) { return std::vector<DestinationId>{DestinationId::home}; }))});
  without->set(selectedSectionProvider, 0);
  EXPECT_FALSE(openSettingsTab(*without, Tab::document));
  EXPECT_EQ(without->read(selectedSectionProvider), 0);
  EXPECT_EQ(without->read(settingsJumpToTabProvider), std::nullopt);
}

}  // namespace
}  // namespace pv
