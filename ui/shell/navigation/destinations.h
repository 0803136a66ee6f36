// The shell's entries of the main window's sections: their icons, pages and
// help topics, in the order of navigationDestinationIds.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class AppLocalizations;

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

// Makes the page of a destination under `parent`; the caller owns it. The
// page reads and watches what it shows in `container`, which outlives it.
using PageFactory = QWidget* (*)(StateContainer& container, QWidget* parent);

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


// The place in `now` of the entry at `index` in `before`; -1 when the index
// is out of `before`'s range or the entry is gone.
[[nodiscard]] int indexAfterDestinationsChange(int index, const AppDestinations& now, const AppDestinations& before);
// As indexAfterDestinationsChange for the selection, Home (0) in place of -1.
[[nodiscard]] int selectionAfterDestinationsChange(const AppDestinations& now, const AppDestinations& before,
                                                   int selected);

}  // namespace pv
