#include "ledger/accounts/accounts_ledger_state.h"

#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/future_value.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "database/access/transactions/reconciliation.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"

namespace pv {
namespace {

template <class T>
const std::vector<T>& rowsOr(const AsyncValue<std::vector<T>>& value) {
  static const std::vector<T> none;
  return value.hasData() ? value.value() : none;
}

// An account without a currency counts in the lowest-id row coded "USD"
// (trimmed, upper-cased).
const ComputedProvider<std::optional<qint64>> ledgerNoCurrencyIdProvider(
    QStringLiteral("ledgerNoCurrencyIdProvider"),
    [](Ref& ref) { return usDollarCurrencyId(rowsOr(ref.watch(currenciesStreamProvider))); }, Lifetime::whileWatched);

}  // namespace

AccountsLedger accountsLedgerFrom(Ref& ref, std::vector<Account> accounts, const AccountBalances& balances,
                                  std::span<const FxRate> rates, std::map<qint64, qint64> importedCounts) {
  AccountsLedgerInputs in;
  in.accounts = std::move(accounts);
  in.groups = rowsOr(ref.watch(accountGroupsStreamProvider));
  in.balances = &balances;
  in.rates = rates;
  in.importedCounts = std::move(importedCounts);
  in.banks = rowsOr(ref.watch(banksStreamProvider));
  in.currencies = rowsOr(ref.watch(currenciesStreamProvider));
  in.noCurrencyId = ref.watch(ledgerNoCurrencyIdProvider);
  in.currencyStyles = ref.watch(currencyStylesProvider);
  in.sameCurrency = ref.watch(sameCurrencyIdsProvider);
  AccountsLedger ledger = makeAccountsLedger(std::move(in));
  ledger.fallbackStyle.marks = ref.watch(numberMarksProvider);
  return ledger;
}

AccountsLedger watchAccountsLedger(Ref& ref, std::vector<Account> accounts) {
  static const SharedRows<LedgerTransaction> none;
  const AsyncValue<SharedRows<LedgerTransaction>>& all = ref.watch(allTransactionsStreamProvider);
  const SharedRows<LedgerTransaction>& transactions = all.hasData() ? all.value() : none;
  const std::vector<LedgerSplit>& splits = rowsOr(ref.watch(splitsStreamProvider));
  const std::shared_ptr<const std::vector<FxRate>> rates = ref.watch(latestFxRatesProvider);
  const std::optional<qint64> base = ref.watch(defaultCurrencyProvider);
  const std::optional<qint64> noCurrency = ref.watch(ledgerNoCurrencyIdProvider);
  const SameCurrencyIds& same = ref.watch(sameCurrencyIdsProvider);
  const std::map<qint64, Decimal>& holdings = ref.watch(accountHoldingsValueProvider);
  const AccountBalances balances = accountBalances(
      accounts, transactions, holdings, splits,
      {.baseCurrencyId = base, .noCurrencyId = noCurrency, .rates = *rates, .sameCurrency = &same});
  return accountsLedgerFrom(ref, std::move(accounts), balances, *rates, importedCountsOf(transactions));
}

}  // namespace pv
