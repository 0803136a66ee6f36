#include "app/navigation/destination_ids.h"

#include <QLoggingCategory>

#include "app/navigation/shell_inputs.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcNavigation, "pv.shell.navigation")

struct Described {
  DestinationId id;
  const char* name;
  const char* label;
};

constexpr Described kDescribed[] = {
    {DestinationId::home, "home", "Home"},
    {DestinationId::accounts, "accounts", "Accounts"},
    {DestinationId::register_, "register", "Register"},
    {DestinationId::schedule, "schedule", "Schedule"},
    {DestinationId::portfolio, "portfolio", "Portfolio"},
    {DestinationId::reports, "reports", "Reports"},
    {DestinationId::categories, "categories", "Categories"},
    {DestinationId::payees, "payees", "Payees"},
    {DestinationId::banks, "banks", "Banks"},
    {DestinationId::tags, "tags", "Tags"},
    {DestinationId::splits, "splits", "Splits"},
    {DestinationId::mileage, "mileage", "Mileage"},
    {DestinationId::cloud, "cloud", "Cloud"},
    {DestinationId::devicesAccess, "devicesAccess", "Devices & Access"},
    {DestinationId::accountPrivacy, "accountPrivacy", "Account & Privacy"},
    {DestinationId::cloudDevices, "cloudDevices", "Cloud Devices"},
    {DestinationId::syncOverview, "syncOverview", "Sync Overview"},
    {DestinationId::settings, "settings", "Settings"},
};

const Described& described(DestinationId id) {
  for (const Described& d : kDescribed) {
    if (d.id == id) return d;
  }
  return kDescribed[0];  // unreachable: every id is described
}

}  // namespace

QString destinationName(DestinationId id) { return QString::fromLatin1(described(id).name); }

QString destinationLabel(DestinationId id) { return QString::fromUtf8(described(id).label); }

QString destinationLabelIn(const AppLocalizations&, DestinationId id) { return destinationLabel(id); }

std::optional<DestinationId> destinationFromEnglishLabel(const QString& label) {
  for (const Described& d : kDescribed) {
    if (label == QString::fromUtf8(d.label)) return d.id;
  }
  return std::nullopt;
}

std::vector<DestinationId> navigationDestinationIds(bool syncGateOpen) {
  using D = DestinationId;
  std::vector<DestinationId> ids{D::home,       D::accounts, D::register_, D::schedule, D::portfolio, D::reports,
                                 D::categories, D::payees,   D::banks,     D::tags,     D::splits,    D::mileage};
  if (syncGateOpen) {
    ids.push_back(D::cloud);
    ids.push_back(D::cloudDevices);
  }
  ids.push_back(D::settings);
  return ids;
}

const ComputedProvider<std::vector<DestinationId>> appDestinationIdsProvider(
    QStringLiteral("appDestinationIdsProvider"),
    [](Ref& ref) { return navigationDestinationIds(ref.watch(loftdeskSyncGateOpenProvider)); });

int requiredDestinationIndex(const std::vector<DestinationId>& ids, DestinationId id) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  qCWarning(lcNavigation).noquote() << QStringLiteral("destination %1 is not in the navigation list (%2 destinations)")
                                           .arg(destinationName(id))
                                           .arg(ids.size());
  return -1;
}

bool goToDestination(StateContainer& container, DestinationId id) {
  const int index = requiredDestinationIndex(container.read(appDestinationIdsProvider), id);
  if (index < 0) return false;
  container.set(selectedSectionProvider, index);
  return true;
}

bool openSettingsTab(StateContainer& container, SettingsTab tab) {
  const int index = requiredDestinationIndex(container.read(appDestinationIdsProvider), DestinationId::settings);
  if (index < 0) return false;
  container.set(settingsJumpToTabProvider, std::optional<SettingsTab>(tab));
  container.set(selectedSectionProvider, index);
  return true;
}

}  // namespace pv
