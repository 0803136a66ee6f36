// The global search over the state graph: the lists it watches, the
// register and report choices its results act on, and the presenter the
// shell opens it through.
#pragma once

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "investments/state/investment_state.h"
#include "ui/shell/search/search_model.h"

namespace pv {

template <class T>
class StreamProvider;
class RegisterLandingTarget;

// The search's lists are the ledger's (app/state/ledger_streams.h) and the
// investments (investments/state/investment_state.h).

// Every list the search reads, as far as each has loaded.
extern const ComputedProvider<SearchLedger> searchLedgerProvider;

// The register's state a transaction result lands on: the selected
// account, its query and its hide-reconciled choice in the state graph.
extern const ComputedProvider<std::shared_ptr<RegisterLandingTarget>> registerLandingTargetProvider;
class GlobalSearchPresenter;
// The search dialog over the container's lists, as the shell opens it.
[[nodiscard]] std::shared_ptr<GlobalSearchPresenter> makeGlobalSearchPresenter(StateContainer& container);

}  // namespace pv
