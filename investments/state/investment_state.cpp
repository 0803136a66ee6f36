#include "investments/state/investment_state.h"

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "database/access/money/investments.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "investments/document_currencies.h"
#include "investments/holdings_value.h"
#include "investments/investment_service.h"
#include "investments/state/currency_state.h"
#include "investments/state/money_styles_state.h"

namespace pv {
namespace {

const QString kAddInvestmentValueSetting = QStringLiteral("accounts.addInvestmentValue");

}  // namespace

const StreamProvider<std::vector<Investment>> investmentsStreamProvider =
    documentStream("investmentsStreamProvider", &watchInvestments, Lifetime::whileWatched);

const StreamProvider<std::vector<InvestmentTransaction>> investmentTransactionsStreamProvider =
    documentStream("investmentTransactionsStreamProvider", &watchAllInvestmentTransactions, Lifetime::whileWatched);

const StreamProvider<std::vector<InvestmentPrice>> investmentPriceRowsProvider =
    documentStream("investmentPriceRowsProvider", &watchAllInvestmentPrices, Lifetime::whileWatched);

const ComputedProvider<AsyncValue<std::map<qint64, InvestmentPrice>>> latestInvestmentPricesProvider(
    QStringLiteral("latestInvestmentPricesProvider"),
    [](Ref& ref) -> AsyncValue<std::map<qint64, InvestmentPrice>> {
      const AsyncValue<std::vector<InvestmentPrice>>& rows = ref.watch(investmentPriceRowsProvider);
      if (const AsyncError* error = rows.errorOrNull()) {
        return AsyncValue<std::map<qint64, InvestmentPrice>>::failure(error->error);
      }
      if (!rows.hasData()) return AsyncValue<std::map<qint64, InvestmentPrice>>::loading();
      std::map<qint64, InvestmentPrice> latest;
      for (const InvestmentPrice& row : rows.value()) latest.emplace(row.investmentId, row);  // newest first
      return AsyncValue<std::map<qint64, InvestmentPrice>>::data(std::move(latest));
    },
    Lifetime::whileWatched);

const StreamProvider<std::map<qint64, Decimal>> investmentCashAmountsProvider =
    documentStream("investmentCashAmountsProvider", &watchInvestmentCashAmounts, Lifetime::whileWatched);

std::unordered_set<qint64> buyAndSellCashIds(std::span<const InvestmentTransaction> trades) {
  std::unordered_set<qint64> ids;
  for (const InvestmentTransaction& trade : trades) {
    if (trade.deletedAt || !trade.linkedTransactionId) continue;
    if (trade.type == code(InvestmentTransactionType::buy) || trade.type == code(InvestmentTransactionType::sell)) {
      ids.insert(*trade.linkedTransactionId);
    }
  }
  return ids;
}

const ComputedProvider<std::shared_ptr<const std::unordered_set<qint64>>> buyAndSellCashProvider(
    QStringLiteral("buyAndSellCashProvider"),
    [](Ref& ref) -> std::shared_ptr<const std::unordered_set<qint64>> {
      const auto& trades = ref.watch(investmentTransactionsStreamProvider);
      if (!trades.hasData()) return nullptr;
      return std::make_shared<const std::unordered_set<qint64>>(buyAndSellCashIds(trades.value()));
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, std::optional<qint64>>> investmentAccountCurrenciesProvider(
    QStringLiteral("investmentAccountCurrenciesProvider"),
    [](Ref& ref) {
      const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
      const std::optional<qint64> base = ref.watch(defaultCurrencyProvider);
      const std::optional<qint64> usd = ref.watch(usdCurrencyIdProvider);
      const SameCurrencyIds& same = ref.watch(sameCurrencyIdsProvider);
      std::map<qint64, std::optional<qint64>> currencies;
      if (!accounts.hasData()) return currencies;
      for (const Account& account : accounts.value()) {
        currencies.emplace(account.id, effectiveAccountCurrencyId(account.currencyId, base, usd, same));
      }
      return currencies;
    },
    Lifetime::whileWatched);

const ComputedProvider<std::map<qint64, Decimal>> accountHoldingsValueProvider(
    QStringLiteral("accountHoldingsValueProvider"),
    [](Ref& ref) -> std::map<qint64, Decimal> {
      const AsyncValue<bool>& enabled = ref.watch(addInvestmentValueProvider);
      if (enabled.hasData() && !enabled.value()) return {};
      const auto& investments = ref.watch(investmentsStreamProvider);
      const auto& trades = ref.watch(investmentTransactionsStreamProvider);
      const auto& prices = ref.watch(latestInvestmentPricesProvider);
      const auto& accounts = ref.watch(accountsStreamProvider);
      if (!investments.hasData() || !trades.hasData() || !prices.hasData() || !accounts.hasData()) return {};
      if (trades.value().empty()) return {};
      const auto& cash = ref.watch(investmentCashAmountsProvider);
      static const std::map<qint64, Decimal> noCash;
      InvestmentPriceLookup lookup;
      for (const auto& [investmentId, row] : prices.value()) lookup.emplace(investmentId, row.price);
      return holdingsValueByAccount(accounts.value(), ref.watch(defaultCurrencyProvider),
                                    cash.hasData() ? cash.value() : noCash, investments.value(),
                                    ref.watch(usdCurrencyIdProvider), lookup, *ref.watch(latestFxRatesProvider),
                                    ref.watch(sameCurrencyIdsProvider), trades.value());
    },
    Lifetime::whileWatched);

QFuture<bool> addInvestmentValueEnabled(AppDatabase& db) {
  return db.transaction<bool>([&db](TransactionContext& tx) {
    const std::optional<QString> stored = db.getSetting(tx, kAddInvestmentValueSetting);
    return !(stored.has_value() && *stored == QLatin1String("false"));
  });
}

QFuture<bool> AddInvestmentValue::buildAsync(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  if (db == nullptr) return QFuture<bool>();  // stays loading without a document
  return addInvestmentValueEnabled(*db);
}

QFuture<void> AddInvestmentValue::set(bool enabled) {
  settle(enabled);
  AppDatabase* const db = container().read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  return db->setSetting(kAddInvestmentValueSetting, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

const ControllerProvider<AddInvestmentValue> addInvestmentValueProvider(
    QStringLiteral("addInvestmentValueProvider"), [] { return std::make_unique<AddInvestmentValue>(); },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<InvestmentService>> investmentServiceProvider(
    QStringLiteral("investmentServiceProvider"), [](Ref& ref) -> std::shared_ptr<InvestmentService> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return nullptr;
      return std::make_shared<InvestmentService>(*db);
    });

}  // namespace pv
