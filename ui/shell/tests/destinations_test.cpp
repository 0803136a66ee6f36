#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "app/state/state_container.h"
#include "core/enums.h"
#include "database/tests/log_capture.h"
#include "documents/documents_state.h"
#include "app/state/shell_values.h"
#include "app/text/app_localizations_en.h"
#include "ui/shell/layout/shell_layout.h"
#include "ui/shell/navigation/destinations.h"
#include "ui/shell/navigation/navigation_labels.h"
#include "app/navigation/shell_inputs.h"
#include "ui/shell/tests/destination_ids.h"

namespace pv {
namespace {

const SettableProvider<bool> gateForTest(QStringLiteral("gateForTest"), false);

std::vector<Override> gateOverride() {
  return {Override::of(loftdeskSyncGateOpenProvider,
                       ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"),
                                              [](Ref& ref) { return ref.watch(gateForTest); }))};
}

std::vector<D> destinationIds(const AppDestinations& list) {
  std::vector<D> ids;
  for (const AppDestination& entry : list) ids.push_back(entry.id);
  return ids;
}

TEST(NavigationList, FollowsTheSyncGate) {
  const std::vector<D> common{D::home,       D::accounts, D::register_, D::schedule, D::portfolio, D::reports,
                              D::categories, D::payees,   D::banks,     D::tags,     D::splits,    D::mileage};
  std::vector<D> closed = common;
  closed.push_back(D::settings);
  std::vector<D> open = common;
  open.insert(open.end(), {D::cloud, D::cloudDevices, D::settings});

  StateContainer container(gateOverride());
  EXPECT_EQ(destinationIds(container.read(appDestinationsProvider)), closed);
  container.set(gateForTest, true);
  const AppDestinations list = container.read(appDestinationsProvider);
  EXPECT_EQ(destinationIds(list), open);
  EXPECT_EQ(destinationIndex(list, D::cloud), 12);
  EXPECT_EQ(destinationIndex(list, D::cloudDevices), 13);
  EXPECT_EQ(destinationIndex(list, D::settings), 14);
  EXPECT_EQ(list[13].helpTopic, QStringLiteral("cloud")) << "Cloud Devices shares Cloud's topic";
  EXPECT_EQ(list[2].helpTopic, QStringLiteral("register"));
  EXPECT_FALSE(list[0].icon.filled);
  EXPECT_TRUE(list[0].selectedIcon.filled);
  container.set(gateForTest, false);
  EXPECT_EQ(destinationIds(container.read(appDestinationsProvider)), closed);
}

TEST(NavigationList, TheMileageSplitsAndSettingsSectionsOpenTheirPages) {
  const struct {
    D id;
    const char* page;
    const char* child;
  } cases[] = {{D::mileage, "MileagePage", "mileage-tabs"},
               {D::splits, "SplitsPage", "splits-loading"},
               {D::settings, "SettingsPage", "settings-document"}};
  const QTemporaryDir support;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // The document's files, should a page look for them, are the test's own.
    StateContainer container({Override::of(applicationSupportDirectoryProvider,
                                           ComputedProvider<QString>(QStringLiteral("support"),
                                                                     [&support](Ref&) { return support.path(); }))});
    const AppDestinations list = container.read(appDestinationsProvider);
    const int index = destinationIndex(list, c.id);
    ASSERT_GE(index, 0);
    const std::unique_ptr<QWidget> page(list[static_cast<std::size_t>(index)].page(container, nullptr));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QString::fromUtf8(c.page));
    EXPECT_NE(page->findChild<QWidget*>(QString::fromUtf8(c.child)), nullptr) << "the page itself, no placeholder";
  }
}

TEST(GoToDestination, SelectsOnlyWhatTheListHas) {
  const struct {
    bool gate;
    D id;
    bool found;
    int selected;  // after, from 4
    const char* line;
  } cases[] = {
      {false, D::settings, true, 12, nullptr},
      {true, D::settings, true, 14, nullptr},
      {true, D::cloudDevices, true, 13, nullptr},
      {false, D::cloud, false, 4, "destination cloud is not in the navigation list (13 destinations)"},
      {false, D::cloudDevices, false, 4, "destination cloudDevices is not in the navigation list (13 destinations)"},
      {true, D::devicesAccess, false, 4, "destination devicesAccess is not in the navigation list (15 destinations)"},
      {false, D::accountPrivacy, false, 4, "destination accountPrivacy is not in the navigation list (13 destinations)"},
      {true, D::syncOverview, false, 4, "destination syncOverview is not in the navigation list (15 destinations)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(destinationName(c.id).toStdString() + (c.gate ? " open" : " closed"));
    StateContainer container(gateOverride());
    container.set(gateForTest, c.gate);
    container.set(selectedSectionProvider, 4);
    const testing::LogCapture log("pv.shell.navigation");
    EXPECT_EQ(goToDestination(container, c.id), c.found);
    EXPECT_EQ(container.read(selectedSectionProvider), c.selected);
    EXPECT_EQ(log.lines(), c.line == nullptr ? QStringList() : QStringList{QString::fromUtf8(c.line)});
    EXPECT_EQ(container.read(settingsJumpToTabProvider), std::nullopt);
  }
  const testing::LogCapture log("pv.shell.navigation");
  EXPECT_EQ(destinationIndex(buildAppDestinations(false), D::cloud), -1);
  EXPECT_TRUE(log.lines().isEmpty()) << "only the required lookup writes the line";
}

TEST(DestinationLabels, ReadBackOnlyExactly) {
  const struct {
    const char* label;
    std::optional<D> id;
  } cases[] = {
      {"Devices & Access", D::devicesAccess}, {"Account & Privacy", D::accountPrivacy},
      {"Cloud Devices", D::cloudDevices},     {"Sync Overview", D::syncOverview},
      {"Register", D::register_},             {"Home", D::home},
      {"home", std::nullopt},                 {"Home ", std::nullopt},
      {"", std::nullopt},                     {"register", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(destinationFromEnglishLabel(QString::fromUtf8(c.label)), c.id);
  }
  const AppLocalizationsEn english;
  for (const D id : kAllDestinationIds) {
    EXPECT_EQ(destinationFromEnglishLabel(destinationLabelIn(english, id)), id) << destinationName(id).toStdString();
  }
  EXPECT_EQ(buildAppDestinations(false)[0].labelIn(english), QStringLiteral("Home"));
}

TEST(DestinationsChange, MapIndexesByIdentity) {
  const AppDestinations closed = buildAppDestinations(false);
  const AppDestinations open = buildAppDestinations(true);
  const struct {
    int index;
    bool opening;
    int after;
    int selection;
  } cases[] = {
      {12, true, 14, 14},  // Settings moves on when Cloud arrives
      {5, true, 5, 5},     {14, false, 12, 12}, {13, false, -1, 0},  // Cloud Devices is gone
      {12, false, -1, 0},  {-1, true, -1, 0},   {13, true, -1, 0},   // at the old list's length
      {15, false, -1, 0},  {0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + (c.opening ? " opening" : " closing"));
    const AppDestinations& now = c.opening ? open : closed;
    const AppDestinations& before = c.opening ? closed : open;
    EXPECT_EQ(indexAfterDestinationsChange(c.index, now, before), c.after);
    EXPECT_EQ(selectionAfterDestinationsChange(now, before, c.index), c.selection);
  }
}

TEST(CompactBar, HoldsFourEntriesAndMoreTheRest) {
  EXPECT_EQ(compactBarIndices(buildAppDestinations(false)), (std::vector<int>{0, 2, 3, 5}));
  EXPECT_EQ(compactMoreIndices(buildAppDestinations(false)), (std::vector<int>{1, 4, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(compactMoreIndices(buildAppDestinations(true)),
            (std::vector<int>{1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  AppDestinations partial = buildAppDestinations(false);
  partial.erase(partial.begin() + 2);  // no Register
  EXPECT_EQ(compactBarIndices(partial), (std::vector<int>{0, 2, 4}));
  for (const int width : {0, 599}) EXPECT_TRUE(isCompactShellWidth(width)) << width;
  for (const int width : {600, 1180}) EXPECT_FALSE(isCompactShellWidth(width)) << width;
}

TEST(CountBadge, DigitsUpTo99ThenADot) {
  const struct {
    int count;
    std::optional<QString> badge;
  } cases[] = {{0, std::nullopt}, {-1, std::nullopt}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")},
               {100, QString()},  {12345, QString()}};
  for (const auto& c : cases) EXPECT_EQ(countBadge(c.count), c.badge) << c.count;
  EXPECT_EQ(destinationAnnouncement(QStringLiteral("Accounts"), 1, 15), QStringLiteral("Accounts, 2 of 15"));
}

TEST(ImportSummaryLabel, SpacesEachCapital) {
  const struct {
    const char* key;
    const char* label;
  } cases[] = {
      {"favoriteReports", "Favorite reports"},
      {"transactionCategories", "Transaction categories"},
      {"", ""},
      {"Accounts", " accounts"},  // the capital becomes a space and a lower-case letter
      {"tags", "Tags"},
      {"payeeURLs", "Payee u r ls"},
      {"split2Lines", "Split2 lines"},
      {"élanVital", "Élan vital"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(importSummaryLabel(QString::fromUtf8(c.key)), QString::fromUtf8(c.label));
  }
}

TEST(InvestmentTransactionTypeLabel, IsTheIdentifier) {
  using T = InvestmentTransactionType;
  const struct {
    T type;
    const char* label;
  } cases[] = {{T::buy, "buy"},
               {T::sell, "sell"},
               {T::dividend, "dividend"},
               {T::reinvest, "reinvest"},
               {T::add, "add"},
               {T::remove, "remove"},
               {T::shortTermCapitalGain, "shortTermCapitalGain"},
               {T::longTermCapitalGain, "longTermCapitalGain"},
               {T::reinvestShortTermCapitalGain, "reinvestShortTermCapitalGain"},
               {T::reinvestLongTermCapitalGain, "reinvestLongTermCapitalGain"}};
  const AppLocalizationsEn english;
  for (const auto& c : cases) {
    EXPECT_EQ(investmentTransactionTypeLabel(c.type), QString::fromLatin1(c.label));
    EXPECT_EQ(investmentTransactionTypeLabelIn(english, c.type), QString::fromLatin1(c.label));
  }
}

TEST(Destinations, TheShellsEntriesFollowTheSectionOrderScreensSee) {
  for (const bool gateOpen : {false, true}) {
    std::vector<DestinationId> ids;
    for (const AppDestination& entry : buildAppDestinations(gateOpen)) ids.push_back(entry.id);
    EXPECT_EQ(ids, navigationDestinationIds(gateOpen)) << gateOpen;
  }
}

}  // namespace
}  // namespace pv
