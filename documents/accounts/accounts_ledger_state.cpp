#include "documents/accounts/accounts_ledger_state.h"

#include "app/preferences/number_format_preference.h"
#include "app/state/app_state.h"
#include "app/state/currency_values.h"
#include "app/state/future_value.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/rows_watch.h"
#include "database/access/transactions/reconciliation.h"
#include "database/database.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "investments/document_currencies.h"
#include "documents/register/account_money_style_state.h"

namespace pv {
namespace {

template <class T>
const std::vector<T>& rowsOr(const AsyncValue<std::vector<T>>& value) {
  static const std::vector<T> none;
  return value.hasData() ? value.value() : none;
}

// Re-read with every change of the rates: a rate typed by hand is listed as
// it is written.
const FutureProvider<std::set<qint64>> manualRateIdsProvider(
    QStringLiteral("manualRateIdsProvider"), [](Ref& ref) -> std::optional<QFuture<std::set<qint64>>> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      (void)ref.watch(exchangeRatesStreamProvider);
      return recoverOn(manualRateRowIds(*db), [] { return std::set<qint64>(); });
    },
    Lifetime::whileWatched);

}  // namespace

const StreamProvider<std::vector<ExchangeRate>> exchangeRatesStreamProvider = documentStream<std::vector<ExchangeRate>>(
    QStringLiteral("exchangeRatesStreamProvider"),
    [](Ref&, AppDatabase& db) {
      return rowsWatch<ExchangeRate>(
          db, {QStringLiteral("exchange_rates")},
          QStringLiteral(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL ORDER BY "id")"), {},
          [](AppDatabase& d) -> const ExchangeRatesTable& { return d.exchangeRates(); });
    },
    Lifetime::whileWatched);

const ComputedProvider<SameCurrencyIds> sameCurrencyIdsProvider(
    QStringLiteral("sameCurrencyIdsProvider"),
    [](Ref& ref) { return sameCurrencyIdsOf(rowsOr(ref.watch(currenciesStreamProvider))); }, Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<const std::vector<FxRate>>> latestFxRatesProvider(
    QStringLiteral("latestFxRatesProvider"),
    [](Ref& ref) {
      const std::vector<ExchangeRate>& rates = rowsOr(ref.watch(exchangeRatesStreamProvider));
      const AsyncValue<std::set<qint64>>& manual = ref.watch(manualRateIdsProvider);
      static const std::set<qint64> noManual;
      return std::make_shared<const std::vector<FxRate>>(
          latestFxRates(rates, manual.hasData() ? manual.value() : noManual, ref.watch(sameCurrencyIdsProvider)));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::optional<qint64>> usdCurrencyIdProvider(
    QStringLiteral("usdCurrencyIdProvider"),
    [](Ref& ref) { return usDollarCurrencyId(rowsOr(ref.watch(currenciesStreamProvider))); }, Lifetime::whileWatched);

const ComputedProvider<std::optional<qint64>> baseCurrencyIdProvider(
    QStringLiteral("baseCurrencyIdProvider"),
    [](Ref& ref) -> std::optional<qint64> {
      const std::vector<Currency>& currencies = rowsOr(ref.watch(currenciesStreamProvider));
      const AsyncValue<std::optional<qint64>>& stored = ref.watch(defaultCurrencyIdProvider);
      std::optional<qint64> lowest;
      for (const Currency& currency : currencies) {
        if (stored.hasData() && stored.value() == currency.id) return currency.id;
        if (!lowest || currency.id < *lowest) lowest = currency.id;
      }
      return lowest;
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, MoneyStyle>> currencyStylesProvider(
    QStringLiteral("currencyStylesProvider"),
    [](Ref& ref) {
      const std::vector<Currency>& currencies = rowsOr(ref.watch(currenciesStreamProvider));
      return documentMoneyStyles(currencies, std::nullopt, ref.watch(numberMarksProvider)).byCurrencyId;
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, Decimal>> accountHoldingsValueProvider(
    QStringLiteral("accountHoldingsValueProvider"), [](Ref&) { return std::map<qint64, Decimal>(); });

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
  in.noCurrencyId = ref.watch(usdCurrencyIdProvider);
  in.currencyStyles = ref.watch(currencyStylesProvider);
  in.sameCurrency = ref.watch(sameCurrencyIdsProvider);
  AccountsLedger ledger = makeAccountsLedger(std::move(in));
  ledger.fallbackStyle.marks = ref.watch(numberMarksProvider);
  return ledger;
}

Override currencyValuesOverride() {
  return Override::of(currencyValuesProvider,
                      ComputedProvider<CurrencyValues>(QStringLiteral("currencyValuesProvider"), [](Ref& ref) {
                        const std::optional<qint64> base = ref.watch(baseCurrencyIdProvider);
                        const std::map<qint64, MoneyStyle>& styles = ref.watch(currencyStylesProvider);
                        const auto style = base ? styles.find(*base) : styles.end();
                        return CurrencyValues{.latestFxRates = ref.watch(latestFxRatesProvider),
                                              .sameCurrencyIds = ref.watch(sameCurrencyIdsProvider),
                                              .baseCurrencyId = base,
                                              .usdCurrencyId = ref.watch(usdCurrencyIdProvider),
                                              .baseMoneyStyle = style != styles.end() ? style->second : MoneyStyle{}};
                      }));
}

AccountsLedger watchAccountsLedger(Ref& ref, std::vector<Account> accounts) {
  const std::vector<Transaction>& transactions = rowsOr(ref.watch(allTransactionsStreamProvider));
  const std::vector<TransactionSplit>& splits = rowsOr(ref.watch(splitsStreamProvider));
  const std::shared_ptr<const std::vector<FxRate>> rates = ref.watch(latestFxRatesProvider);
  const std::optional<qint64> base = ref.watch(baseCurrencyIdProvider);
  const std::optional<qint64> noCurrency = ref.watch(usdCurrencyIdProvider);
  const SameCurrencyIds& same = ref.watch(sameCurrencyIdsProvider);
  const std::map<qint64, Decimal>& holdings = ref.watch(accountHoldingsValueProvider);
  const AccountBalances balances = accountBalances(
      accounts, transactions, holdings, splits,
      {.baseCurrencyId = base, .noCurrencyId = noCurrency, .rates = *rates, .sameCurrency = &same});
  return accountsLedgerFrom(ref, std::move(accounts), balances, *rates, importedCountsOf(transactions));
}

}  // namespace pv
