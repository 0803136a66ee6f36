// The Connections tab: the direct bank feed, set up with a one-time setup
// token, and the bank link through the cloud's aggregator. UI thread only.
#pragma once

#include <QWidget>

#include "app/state/state_fwd.h"
#include "ui/settings/section_factory.h"

namespace pv {

// The section under "Bank feeds (Pennyvane Cloud)": by default the
// aggregator's connect section, opening its link pages with launchUrl.
extern const ComputedProvider<SettingsSectionFactory> aggregatorConnectSectionFactoryProvider;

class ConnectionsTab final : public QWidget {
 public:
  // `container` must outlive the tab.
  explicit ConnectionsTab(StateContainer& container, QWidget* parent = nullptr);
};

}  // namespace pv
