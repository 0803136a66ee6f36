// The main window's sections (destinations), the ordered list of them that
// the shell shows, and the one way any code selects a section. Pure apart
// from the state values; UI thread only where the container is involved.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "ui/foundation/state/state_container.h"

class QWidget;

namespace pv {

class AppLocalizations;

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

// The motif of a navigation icon, outlined or filled (destination_icons.h
// draws them).
enum class IconMotif {
  dashboardTiles,
  wallet,
  longReceipt,
  calendarEvent,
  risingTrend,
  pieChart,
  categoryShapes,
  storefront,
  bank,
  priceTag,
  splittingArrow,
  forkingRoute,
  cloudQueue,
  cloud,
  devices,
  gear,
  moreDots,
};

struct NavGlyph {
  IconMotif motif;
  bool filled = false;
  friend bool operator==(const NavGlyph&, const NavGlyph&) = default;
};

// Makes the page of a destination under `parent`; the caller owns it.
using PageFactory = QWidget* (*)(QWidget* parent);

// One entry of the navigation list.
struct AppDestination {
  DestinationId id;
  NavGlyph icon;          // while not selected
  NavGlyph selectedIcon;  // while selected
  PageFactory page;
  QString helpTopic;  // also the screen named by a click's "screen_view"

  [[nodiscard]] QString labelIn(const AppLocalizations& catalogue) const { return destinationLabelIn(catalogue, id); }
  friend bool operator==(const AppDestination&, const AppDestination&) = default;
};

using AppDestinations = std::vector<AppDestination>;

// Home to Mileage, then Cloud and Cloud Devices while the sync gate is
// open, then Settings: 13 or 15 entries.
[[nodiscard]] AppDestinations buildAppDestinations(bool syncGateOpen);

// The current navigation list, rebuilt when the sync gate opens or closes.
extern const ComputedProvider<AppDestinations> appDestinationsProvider;

// The position of the first entry with `id`, or -1.
[[nodiscard]] int destinationIndex(const AppDestinations& list, DestinationId id);
// As destinationIndex; a missing id also writes a diagnostic line.
[[nodiscard]] int requiredDestinationIndex(const AppDestinations& list, DestinationId id);

// Selects the destination's section; false, changing nothing, when the
// current list has no entry for it. Records no telemetry and picks no
// settings tab: only a click in the navigation does.
bool goToDestination(StateContainer& container, DestinationId id);

// The place in `now` of the entry at `index` in `before`; -1 when the index
// is out of `before`'s range or the entry is gone.
[[nodiscard]] int indexAfterDestinationsChange(int index, const AppDestinations& now, const AppDestinations& before);
// As indexAfterDestinationsChange for the selection, Home (0) in place of -1.
[[nodiscard]] int selectionAfterDestinationsChange(const AppDestinations& now, const AppDestinations& before,
                                                   int selected);

}  // namespace pv
