// The machine's side of the graph: its preferences, the bundled assets and
// the message catalogue, and the capture target of shared expenses.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

class CatalogSource;
class PlatformPreferences;
class LiveCatalogue;

// The user's machine-wide preferences: QSettings.
extern const ComputedProvider<std::shared_ptr<PlatformPreferences>> platformPreferencesProvider;
// The capture target of shared expenses, by id; none unless overridden.
extern const ComputedProvider<std::optional<QString>> captureTargetProvider;
// The folder of the application's bundled assets: "assets" beside the program.
extern const ComputedProvider<QString> assetsFolderProvider;
extern const ComputedProvider<std::shared_ptr<CatalogSource>> catalogSourceProvider;
// The message catalogue for code outside the screens (live_catalogue.h).
extern const ControllerProvider<LiveCatalogue> liveCatalogueProvider;

}  // namespace pv
