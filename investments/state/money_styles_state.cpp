#include "investments/state/money_styles_state.h"

#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "database/tables/currencies_table.h"
#include "investments/state/currency_state.h"

namespace pv {
namespace {

const CurrencyStyleSource& sourceOr(const AsyncValue<CurrencyStyleSource>& value) {
  static const CurrencyStyleSource empty;
  return value.hasData() ? value.value() : empty;
}

}  // namespace

const StreamProvider<CurrencyStyleSource> currencyStyleSourceProvider = documentStream<CurrencyStyleSource>(
    "currencyStyleSourceProvider", &watchCurrencyStyleSource, Lifetime::whileWatched);

const ComputedProvider<bool> currencyStylesReadyProvider(
    QStringLiteral("currencyStylesReadyProvider"),
    [](Ref& ref) { return !ref.watch(currencyStyleSourceProvider).isLoading(); }, Lifetime::whileWatched);

const ComputedProvider<DocumentMoneyStyles> documentMoneyStylesProvider(
    QStringLiteral("documentMoneyStylesProvider"),
    [](Ref& ref) {
      return documentMoneyStyles(sourceOr(ref.watch(currencyStyleSourceProvider)).currencies,
                                 ref.watch(defaultCurrencyProvider), ref.watch(numberMarksProvider));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, MoneyStyle>> currencyStylesProvider(
    QStringLiteral("currencyStylesProvider"), [](Ref& ref) { return ref.watch(documentMoneyStylesProvider).byId; },
    Lifetime::whileWatched);

const ComputedProvider<MoneyStyle> noCurrencyMoneyStyleProvider(
    QStringLiteral("noCurrencyMoneyStyleProvider"),
    [](Ref& ref) { return ref.watch(documentMoneyStylesProvider).noCurrency; }, Lifetime::whileWatched);

const ComputedProvider<MoneyStyle> moneyStyleFallbackProvider(
    QStringLiteral("moneyStyleFallbackProvider"),
    [](Ref& ref) {
      if (!ref.watch(currencyStylesReadyProvider)) return MoneyStyle::pending();
      return ref.watch(noCurrencyMoneyStyleProvider);
    },
    Lifetime::whileWatched);

const ComputedProvider<MoneyStyle> baseMoneyStyleProvider(
    QStringLiteral("baseMoneyStyleProvider"),
    [](Ref& ref) {
      if (!ref.watch(currencyStylesReadyProvider)) return MoneyStyle::pending();
      const DocumentMoneyStyles& styles = ref.watch(documentMoneyStylesProvider);
      return styleOfCurrency(styles.byId, ref.watch(defaultCurrencyProvider), styles.noCurrency);
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, std::optional<qint64>>> accountCurrencyIdsProvider(
    QStringLiteral("accountCurrencyIdsProvider"),
    [](Ref& ref) { return sourceOr(ref.watch(currencyStyleSourceProvider)).accountCurrencyIds; },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, MoneyStyle>> accountMoneyStylesProvider(
    QStringLiteral("accountMoneyStylesProvider"),
    [](Ref& ref) {
      const bool ready = ref.watch(currencyStylesReadyProvider);
      const DocumentMoneyStyles& styles = ref.watch(documentMoneyStylesProvider);
      std::map<qint64, MoneyStyle> byAccount;
      for (const auto& [accountId, currencyId] : ref.watch(accountCurrencyIdsProvider)) {
        byAccount.emplace(accountId,
                          ready ? styleOfCurrency(styles.byId, currencyId, styles.noCurrency) : MoneyStyle::pending());
      }
      return byAccount;
    },
    Lifetime::whileWatched);

const Family<std::optional<qint64>, ComputedProvider<MoneyStyle>> accountMoneyStyleProvider(
    QStringLiteral("accountMoneyStyleProvider"),
    [](const std::optional<qint64>& accountId) {
      return accountId ? QString::number(*accountId) : QStringLiteral("none");
    },
    [](const std::optional<qint64>& accountId) {
      return ComputedProvider<MoneyStyle>(
          QStringLiteral("accountMoneyStyleProvider"),
          [accountId](Ref& ref) {
            if (!ref.watch(currencyStylesReadyProvider)) return MoneyStyle::pending();
            const DocumentMoneyStyles& styles = ref.watch(documentMoneyStylesProvider);
            if (!accountId) return styles.noCurrency;
            const std::map<qint64, std::optional<qint64>>& accounts = ref.watch(accountCurrencyIdsProvider);
            const auto account = accounts.find(*accountId);
            return styleOfCurrency(styles.byId, account == accounts.end() ? std::nullopt : account->second,
                                   styles.noCurrency);
          },
          Lifetime::whileWatched);
    });

const ComputedProvider<std::optional<qint64>> usdCurrencyIdProvider(
    QStringLiteral("usdCurrencyIdProvider"),
    [](Ref& ref) -> std::optional<qint64> {
      const AsyncValue<std::vector<Currency>>& currencies = ref.watch(currenciesStreamProvider);
      if (!currencies.hasData()) return std::nullopt;
      std::optional<qint64> lowest;
      for (const Currency& currency : currencies.value()) {
        if (currency.code == QLatin1String("USD") && (!lowest || currency.id < *lowest)) lowest = currency.id;
      }
      return lowest;
    },
    Lifetime::whileWatched);

}  // namespace pv
