// The main window's sections (destinations), their names and labels, the
// ordered list the navigation shows, and the one way any code selects a
// section. Screens below the shell reach sections only through these.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

class AppLocalizations;
enum class SettingsTab;

enum class DestinationId {
  home,
  accounts,
  register_,  // `register` is a keyword
  schedule,
  portfolio,
  reports,
  categories,
  payees,
  banks,
  tags,
  splits,
  mileage,
  cloud,
  devicesAccess,
  accountPrivacy,
  cloudDevices,
  syncOverview,
  settings,
};

inline constexpr DestinationId kAllDestinationIds[] = {
    DestinationId::home,          DestinationId::accounts,     DestinationId::register_,
    DestinationId::schedule,      DestinationId::portfolio,    DestinationId::reports,
    DestinationId::categories,    DestinationId::payees,       DestinationId::banks,
    DestinationId::tags,          DestinationId::splits,       DestinationId::mileage,
    DestinationId::cloud,         DestinationId::devicesAccess, DestinationId::accountPrivacy,
    DestinationId::cloudDevices,  DestinationId::syncOverview, DestinationId::settings,
};

// The identifier as code spells it: "cloudDevices", "register".
[[nodiscard]] QString destinationName(DestinationId id);
// The fixed English label; the same in every language, so `catalogue` is
// not consulted.
[[nodiscard]] QString destinationLabel(DestinationId id);
[[nodiscard]] QString destinationLabelIn(const AppLocalizations& catalogue, DestinationId id);
// The identifier whose label is exactly `label` (case-sensitive), else none.
[[nodiscard]] std::optional<DestinationId> destinationFromEnglishLabel(const QString& label);

// Home to Mileage, then Cloud and Cloud Devices while the sync gate is
// open, then Settings: 13 or 15 sections.
[[nodiscard]] std::vector<DestinationId> navigationDestinationIds(bool syncGateOpen);

// The current navigation list, rebuilt when the sync gate opens or closes.
extern const ComputedProvider<std::vector<DestinationId>> appDestinationIdsProvider;

// The position of `id` in `ids`, or -1; a missing id also writes a
// diagnostic line.
[[nodiscard]] int requiredDestinationIndex(const std::vector<DestinationId>& ids, DestinationId id);

// Selects the destination's section; false, changing nothing, when the
// current list has no entry for it. Records no telemetry and picks no
// settings tab: only a click in the navigation does.
bool goToDestination(StateContainer& container, DestinationId id);

// Asks the settings page for `tab` (settingsJumpToTabProvider) and selects
// the Settings section; false, changing nothing, when the current list has
// no Settings section.
bool openSettingsTab(StateContainer& container, SettingsTab tab);

}  // namespace pv
