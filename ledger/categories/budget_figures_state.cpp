#include "ledger/categories/budget_figures_state.h"

#include <QDateTime>

#include <set>
#include <vector>

#include "app/state/async_value.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/budget_figures.h"
#include "core/clock.h"
#include "database/tables/accounts_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "investments/state/currency_values.h"
#include "reports/budgets/category_budget_figures.h"
#include "reports/conversion/base_converter.h"
#include "schedule/home/home_clock.h"

namespace pv {
namespace {

template <class T>
std::span<const T> rowsOrNone(const AsyncValue<std::vector<T>>& value) {
  const std::vector<T>* rows = value.dataOrNull();
  return rows != nullptr ? std::span<const T>(*rows) : std::span<const T>();
}

AsyncValue<BudgetFigures> figuresOf(Ref& ref) {
  using Result = AsyncValue<BudgetFigures>;
  const AsyncValue<std::vector<Category>>& categories = ref.watch(scopedCategoriesProvider);
  const AsyncValue<std::vector<BudgetLimitHistoryData>>& amounts = ref.watch(budgetLimitHistoryStreamProvider);
  if (const AsyncError* error = categories.errorOrNull()) return Result::failure(error->error, error->stackTrace);
  if (const AsyncError* error = amounts.errorOrNull()) return Result::failure(error->error, error->stackTrace);
  if (!categories.hasData() || !amounts.hasData()) return Result::loading();

  const SharedRows<LedgerTransaction>* const all = ref.watch(allTransactionsStreamProvider).dataOrNull();
  const RowsView<LedgerTransaction> transactions =
      all != nullptr ? RowsView<LedgerTransaction>(*all) : RowsView<LedgerTransaction>();
  const std::span<const LedgerSplit> lines = rowsOrNone(ref.watch(splitsStreamProvider));
  const std::span<const Account> accounts = rowsOrNone(ref.watch(scopedAccountsProvider));
  const std::shared_ptr<Clock> clock = ref.watch(homeClockProvider);
  const QDate today = (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime().date();

  std::set<qint64> accountIds;
  for (const Account& account : accounts) accountIds.insert(account.id);
  BaseConverter converter = budgetConverterFor(ref, accounts);
  return Result::data(
      budgetFiguresFor(accountIds, categories.value(), converter, amounts.value(), today, lines, transactions));
}

}  // namespace

BaseConverter budgetConverterFor(Ref& ref, std::span<const Account> accounts) {
  const CurrencyValues& currencies = ref.watch(currencyValuesProvider);
  return BaseConverter::forAccounts(accounts, currencies.baseCurrencyId, currencies.usdCurrencyId,
                                    *currencies.latestFxRates, currencies.sameCurrencyIds);
}

const ComputedProvider<AsyncValue<BudgetFigures>> budgetFiguresProvider(QStringLiteral("budgetFiguresProvider"),
                                                                        &figuresOf, Lifetime::whileWatched);

}  // namespace pv
