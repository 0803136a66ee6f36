#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"
#include "app/navigation/destination_ids.h"
#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/platform_values.h"
#include "app/state/async_value.h"
#include "app/state/register_window.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class DisclosureBanner : public ::testing::Test {
 protected:
  DisclosureBanner() { testsupport::ensureApplication(); }

  StateContainer container(bool bounded) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("prefs.ini"));
    return StateContainer(
        {Override::of(platformPreferencesProvider,
                      ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                          QStringLiteral("platformPreferencesProvider"),
                          [path](Ref&) -> std::shared_ptr<PlatformPreferences> {
                            return std::make_shared<QSettingsPreferences>(path);
                          })),
         Override::of(registerWindowPolicyProvider,
                      ComputedProvider<RegisterWindow>(QStringLiteral("registerWindowPolicyProvider"), [bounded](Ref&) {
                        return bounded ? RegisterWindow{QDate(2026, 1, 1)} : RegisterWindow{};
                      }))});
  }
  static bool seen(StateContainer& state) {
    EXPECT_TRUE(spinUntil([&] { return state.read(wholeLedgerDisclosureSeenProvider).hasData(); }));
    return state.read(wholeLedgerDisclosureSeenProvider).value();
  }
  static int indexOf(DestinationId id) {
    return requiredDestinationIndex(navigationDestinationIds(false), id);
  }

  QTemporaryDir folder;
};

TEST_F(DisclosureBanner, NeverShowsWhileTheRegisterShowsEverything) {
  StateContainer state = container(false);
  WholeLedgerDisclosureBanner banner(state, QStringLiteral("Reports"));
  banner.show();
  EXPECT_FALSE(seen(state));
  EXPECT_TRUE(banner.isHidden());
}

TEST_F(DisclosureBanner, IsSeenWhenDismissedOrLeftAfterItShowedThere) {
  StateContainer state = container(true);
  state.set(selectedSectionProvider, indexOf(DestinationId::home));
  WholeLedgerDisclosureBanner reports(state, QStringLiteral("Reports"));
  reports.resize(700, 80);
  reports.show();
  EXPECT_FALSE(seen(state));
  ASSERT_TRUE(spinUntil([&] { return reports.isVisible(); }));
  EXPECT_EQ(reports.findChild<QLabel*>(QStringLiteral("wholeLedgerDisclosureText"))->text(),
            WholeLedgerDisclosureBanner::kText);
  testsupport::saveScreenshot(reports, QStringLiteral("whole_ledger_disclosure_banner"));

  // Not yet shown in Reports: switching other sections marks nothing.
  state.set(selectedSectionProvider, indexOf(DestinationId::accounts));
  EXPECT_FALSE(state.read(wholeLedgerDisclosureSeenProvider).value());
  state.set(selectedSectionProvider, indexOf(DestinationId::reports));
  EXPECT_FALSE(state.read(wholeLedgerDisclosureSeenProvider).value());
  state.set(selectedSectionProvider, indexOf(DestinationId::home));
  EXPECT_TRUE(state.read(wholeLedgerDisclosureSeenProvider).value());  // left Reports after it showed
  EXPECT_TRUE(reports.isHidden());

  StateContainer again = container(true);
  EXPECT_TRUE(seen(again)) << "kept machine-wide";
}

TEST_F(DisclosureBanner, TheCloseButtonDismissesIt) {
  StateContainer state = container(true);
  WholeLedgerDisclosureBanner banner(state, QStringLiteral("Categories"));
  banner.show();
  EXPECT_FALSE(seen(state));
  ASSERT_TRUE(spinUntil([&] { return banner.isVisible(); }));
  auto* dismiss = banner.findChild<QToolButton*>(QStringLiteral("whole-ledger-disclosure-dismiss"));
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_TRUE(state.read(wholeLedgerDisclosureSeenProvider).value());
  EXPECT_TRUE(banner.isHidden());
}

}  // namespace
}  // namespace pv
