#include "ui/shell/navigation/destinations.h"

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "ui/accounts/page/accounts_page.h"
#include "ui/cloud/cloud_page.h"
#include "ui/cloud/devices/device_enrollment_page.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/lists/banks/banks_page.h"
#include "ui/lists/categories/categories_page.h"
#include "ui/lists/payees/payees_page.h"
#include "ui/lists/tags/tags_page.h"
#include "ui/mileage/mileage_page.h"
#include "ui/portfolio/portfolio_page.h"
#include "ui/register/page/register_page.h"
#include "ui/reports/page/reports_page.h"
#include "ui/schedule/schedule_page.h"
#include "ui/settings/settings_page.h"
#include "ui/split/splits_page.h"

namespace pv {

namespace {

QWidget* registerPage(StateContainer& container, QWidget* parent) { return new RegisterPage(container, parent); }
QWidget* banksPage(StateContainer& container, QWidget* parent) { return new BanksPage(container, parent); }
QWidget* payeesPage(StateContainer& container, QWidget* parent) { return new PayeesPage(container, parent); }
QWidget* tagsPage(StateContainer& container, QWidget* parent) { return new TagsPage(container, parent); }
QWidget* categoriesPage(StateContainer& container, QWidget* parent) {
  return new CategoriesPage(container, parent);
}
QWidget* accountsPage(StateContainer& container, QWidget* parent) { return new AccountsPage(container, parent); }
QWidget* reportsPage(StateContainer& container, QWidget* parent) { return new ReportsPage(container, parent); }
QWidget* portfolioPage(StateContainer& container, QWidget* parent) { return new PortfolioPage(container, parent); }
QWidget* schedulePage(StateContainer& container, QWidget* parent) { return new SchedulePage(container, parent); }
QWidget* mileagePage(StateContainer& container, QWidget* parent) {
  return new mileage::MileagePage(container, parent);
}
QWidget* splitsPage(StateContainer& container, QWidget* parent) { return new SplitsPage(container, parent); }
QWidget* settingsPage(StateContainer& container, QWidget* parent) { return new SettingsPage(container, parent); }
QWidget* cloudPage(StateContainer& container, QWidget* parent) { return new CloudPage(container, parent); }
QWidget* cloudDevicesPage(StateContainer& container, QWidget* parent) {
  return new DeviceEnrollmentPage(container, parent);
}

AppDestination entry(DestinationId id, IconMotif outlined, IconMotif filled, PageFactory page) {
  return AppDestination{id, NavGlyph{outlined, false}, NavGlyph{filled, true}, page,
                        destinationName(id)};
}

AppDestination entry(DestinationId id, IconMotif motif, PageFactory page) { return entry(id, motif, motif, page); }

}  // namespace

AppDestinations buildAppDestinations(bool syncGateOpen) {
  using D = DestinationId;
  using M = IconMotif;
  AppDestinations list{
      entry(D::home, M::dashboardTiles, [](StateContainer& c, QWidget* p) -> QWidget* { return new DashboardPage(c, p); }),
      entry(D::accounts, M::wallet, &accountsPage),
      entry(D::register_, M::longReceipt, &registerPage),
      entry(D::schedule, M::calendarEvent, &schedulePage),
      entry(D::portfolio, M::risingTrend, &portfolioPage),
      entry(D::reports, M::pieChart, &reportsPage),
      entry(D::categories, M::categoryShapes, &categoriesPage),
      entry(D::payees, M::storefront, &payeesPage),
      entry(D::banks, M::bank, &banksPage),
      entry(D::tags, M::priceTag, &tagsPage),
      entry(D::splits, M::splittingArrow, &splitsPage),
      entry(D::mileage, M::forkingRoute, &mileagePage),
  };
  if (syncGateOpen) {
    list.push_back(entry(D::cloud, M::cloudQueue, M::cloud, &cloudPage));
    AppDestination devices = entry(D::cloudDevices, M::devices, &cloudDevicesPage);
    devices.helpTopic = QStringLiteral("cloud");
    list.push_back(std::move(devices));
  }
  list.push_back(entry(D::settings, M::gear, &settingsPage));
  return list;
}

const ComputedProvider<AppDestinations> appDestinationsProvider(
    QStringLiteral("appDestinationsProvider"),
    [](Ref& ref) { return buildAppDestinations(ref.watch(loftdeskSyncGateOpenProvider)); });

int destinationIndex(const AppDestinations& list, DestinationId id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

int requiredDestinationIndex(const AppDestinations& list, DestinationId id) {
  std::vector<DestinationId> ids;
  ids.reserve(list.size());
  for (const AppDestination& entry : list) ids.push_back(entry.id);
  return requiredDestinationIndex(ids, id);
}

int indexAfterDestinationsChange(int index, const AppDestinations& now, const AppDestinations& before) {
  if (index < 0 || static_cast<std::size_t>(index) >= before.size()) return -1;
  return destinationIndex(now, before[static_cast<std::size_t>(index)].id);
}

int selectionAfterDestinationsChange(const AppDestinations& now, const AppDestinations& before, int selected) {
  const int index = indexAfterDestinationsChange(selected, now, before);
  return index < 0 ? 0 : index;
}

}  // namespace pv
