// The global search over the state graph: the lists it watches, the
// register and report choices its results act on, and the presenter the
// shell opens it through.
#pragma once

#include <functional>
#include <memory>

#include "app/state/state_container.h"
#include "ui/shell/search/search_model.h"

namespace pv {

template <class T>
class StreamProvider;
class RegisterLandingTarget;

// Watch streams of the open document, dropped when nothing watches them.
extern const StreamProvider<std::vector<Payee>> payeesStreamProvider;
extern const StreamProvider<std::vector<Investment>> investmentsStreamProvider;
extern const StreamProvider<std::vector<Transaction>> allTransactionsStreamProvider;
extern const StreamProvider<std::vector<TransactionSplit>> splitsStreamProvider;
extern const StreamProvider<std::vector<TransactionTag>> transactionTagsStreamProvider;

// Every list the search reads, as far as each has loaded.
extern const ComputedProvider<SearchLedger> searchLedgerProvider;

// The register's state a transaction result lands on; none until the
// register provides it (the result then only opens the register).
extern const ComputedProvider<std::shared_ptr<RegisterLandingTarget>> registerLandingTargetProvider;
// Makes the given report kind (its position among reportKindTitles) the
// shown report; none until the reports screen provides it.
extern const ComputedProvider<std::function<void(int kind)>> selectReportProvider;

class GlobalSearchPresenter;
// The search dialog over the container's lists, as the shell opens it.
[[nodiscard]] std::shared_ptr<GlobalSearchPresenter> makeGlobalSearchPresenter(StateContainer& container);

}  // namespace pv
