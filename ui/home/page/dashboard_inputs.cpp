#include "ui/home/page/dashboard_inputs.h"

#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "core/resilience.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "schedule/home/home_clock.h"
#include "ui/home/page/activity_inputs.h"
#include "ui/home/page/schedule_look_ahead_inputs.h"

namespace pv {
namespace {

template <class T>
const std::vector<T>& rowsOr(const AsyncValue<std::vector<T>>& value) {
  static const std::vector<T> none;
  return value.hasData() ? value.value() : none;
}

template <class List>
std::shared_ptr<const List> sharedCopy(const AsyncValue<List>& value) {
  return value.shared();
}

}  // namespace

const ComputedProvider<std::shared_ptr<const SharedRows<LedgerTransaction>>> sharedTransactionsProvider(
    QStringLiteral("sharedTransactionsProvider"),
    [](Ref& ref) { return sharedCopy(ref.watch(allTransactionsStreamProvider)); }, Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<const std::vector<LedgerSplit>>> sharedSplitsProvider(
    QStringLiteral("sharedSplitsProvider"), [](Ref& ref) { return sharedCopy(ref.watch(splitsStreamProvider)); },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<const DashboardInputs>> dashboardInputsProvider(
    QStringLiteral("dashboardInputsProvider"),
    [](Ref& ref) -> std::shared_ptr<const DashboardInputs> {
      DashboardLists lists;
      lists.accounts = &ref.watch(scopedAccountsProvider);
      lists.transactions = &ref.watch(allTransactionsStreamProvider);
      lists.splits = &ref.watch(splitsStreamProvider);
      lists.payees = &ref.watch(payeesStreamProvider);
      lists.categories = &ref.watch(categoriesStreamProvider);
      auto inputs = std::make_shared<DashboardInputs>();
      inputs->gate = dashboardGate(lists);
      if (inputs->gate.kind != DashboardGateKind::ready) return inputs;
      // The month's figures leave the cash of buys and sells out: they wait
      // for the trades that tell which entries those are.
      const auto& trades = ref.watch(investmentTransactionsStreamProvider);
      if (trades.isLoading()) {
        inputs->gate = {DashboardGateKind::loading, {}};
        return inputs;
      }
      if (const AsyncError* error = trades.errorOrNull()) {
        inputs->gate = {DashboardGateKind::failed, errorText(error->error)};
        return inputs;
      }

      auto snapshot = std::make_shared<DashboardSnapshot>();
      snapshot->accounts = lists.accounts->value();
      snapshot->transactions = ref.watch(sharedTransactionsProvider);
      snapshot->splits = ref.watch(sharedSplitsProvider);
      snapshot->buyAndSellCash = ref.watch(buyAndSellCashProvider);
      snapshot->currencies = rowsOr(ref.watch(currenciesStreamProvider));
      snapshot->groups = rowsOr(ref.watch(accountGroupsStreamProvider));
      snapshot->banks = rowsOr(ref.watch(banksStreamProvider));
      snapshot->baseCurrencyId = ref.watch(defaultCurrencyProvider);
      snapshot->noCurrencyId = ref.watch(usdCurrencyIdProvider);
      snapshot->rates = *ref.watch(latestFxRatesProvider);
      snapshot->sameCurrency = ref.watch(sameCurrencyIdsProvider);
      snapshot->holdings = ref.watch(accountHoldingsValueProvider);
      snapshot->currencyStyles = ref.watch(currencyStylesProvider);
      snapshot->baseStyle = ref.watch(baseMoneyStyleProvider);
      snapshot->marks = ref.watch(numberMarksProvider);
      snapshot->now = ref.watch(homeClockProvider)->now();
      snapshot->lookAhead = gatherScheduleLookAhead(ref, snapshot->now);
      snapshot->activity = activityInputs(ref);
      if (const auto& categories = ref.watch(scopedCategoriesProvider); categories.hasData()) {
        snapshot->budgetCategories = categories.value();
      }
      if (const auto& amounts = ref.watch(budgetLimitHistoryStreamProvider); amounts.hasData()) {
        snapshot->budgetMonthAmounts = amounts.value();
      }
      inputs->snapshot = std::move(snapshot);
      return inputs;
    },
    Lifetime::whileWatched);

}  // namespace pv
