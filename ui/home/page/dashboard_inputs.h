// The home dashboard's view of the state graph: the five lists' gate and,
// once they have all loaded, a snapshot of everything the figures need.
// Rebuilt on every change of what it reads; dropped when nothing watches it.
// UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"
#include "ui/home/page/dashboard_figures.h"

namespace pv {

struct DashboardInputs {
  DashboardGate gate{};
  std::shared_ptr<const DashboardSnapshot> snapshot{};  // null unless the gate is ready
};

extern const ComputedProvider<std::shared_ptr<const DashboardInputs>> dashboardInputsProvider;

// All live transactions and all split lines, the streams' own lists shared
// by every snapshot (no copy); null while loading or failed.
extern const ComputedProvider<std::shared_ptr<const SharedRows<LedgerTransaction>>> sharedTransactionsProvider;
extern const ComputedProvider<std::shared_ptr<const std::vector<LedgerSplit>>> sharedSplitsProvider;

}  // namespace pv
