// The open document's investments as state values: the investments, their
// trades and prices, the cash amounts of the trades' cash legs, each
// account's effective currency, the value of the investments each account
// holds, the add-investment-value choice and the investment service. Each
// follows the open document. UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "core/decimal.h"

namespace pv {

template <class T>
class StreamProvider;
class AppDatabase;
class InvestmentService;
struct Investment;
struct InvestmentPrice;
struct InvestmentTransaction;

// Live investments by symbol.
extern const StreamProvider<std::vector<Investment>> investmentsStreamProvider;
// Live trades by date, oldest first.
extern const StreamProvider<std::vector<InvestmentTransaction>> investmentTransactionsStreamProvider;
// Live price rows, newest date first.
extern const StreamProvider<std::vector<InvestmentPrice>> investmentPriceRowsProvider;
// Investment id to its newest price row; as the price rows load or fail.
extern const ComputedProvider<AsyncValue<std::map<qint64, InvestmentPrice>>> latestInvestmentPricesProvider;
// Trade id to the absolute amount of its live cash entry: one read in
// flight, once more after a burst of writes; a failed read is the stream's
// error and the next write reads again.
extern const StreamProvider<std::map<qint64, Decimal>> investmentCashAmountsProvider;
// The cash entries of the live buys and sells: the money they move only
// changes its form, so reports and the dashboard count it with transfers;
// the cash entries of dividends and the other kinds stay income or expense.
[[nodiscard]] std::unordered_set<qint64> buyAndSellCashIds(std::span<const InvestmentTransaction> trades);
// buyAndSellCashIds of the live trades; null while they load or failed.
extern const ComputedProvider<std::shared_ptr<const std::unordered_set<qint64>>> buyAndSellCashProvider;

// Every account to its effective currency (effectiveAccountCurrencyId with
// the default currency, the exact "USD" row and the same-currency map).
extern const ComputedProvider<std::map<qint64, std::optional<qint64>>> investmentAccountCurrenciesProvider;
// Account id to the value of its positions in its currency
// (holdingsValueByAccount at the newest prices); empty while the choice is
// off, while an input loads or without trades.
extern const ComputedProvider<std::map<qint64, Decimal>> accountHoldingsValueProvider;

// "accounts.addInvestmentValue": false only for the exact text "false".
[[nodiscard]] QFuture<bool> addInvestmentValueEnabled(AppDatabase& db);

// Whether account balances include their investments' value: loading until
// the setting is read; set() shows the value at once and completes when
// "true" or "false" is stored.
class AddInvestmentValue final : public AsyncController<bool> {
 public:
  QFuture<void> set(bool enabled);

 protected:
  QFuture<bool> buildAsync(Ref& ref) override;
};
extern const ControllerProvider<AddInvestmentValue> addInvestmentValueProvider;

// The open document's service; null without a document.
extern const ComputedProvider<std::shared_ptr<InvestmentService>> investmentServiceProvider;

}  // namespace pv
