// The money styles of the open document as state values: per currency, for
// amounts without a currency, for the base currency and per account, all
// pending (formatting as "") until the document's currencies first load. A
// failed first load makes them ready over the empty source. They follow the
// open document, the default currency and the number marks. UI thread only.
#pragma once

#include <QtGlobal>

#include <map>
#include <optional>

#include "app/state/state_fwd.h"
#include "investments/money_styles.h"

namespace pv {

template <class T>
class StreamProvider;

// watchCurrencyStyleSource of the open document.
extern const StreamProvider<CurrencyStyleSource> currencyStyleSourceProvider;
// The source has given a value or an error.
extern const ComputedProvider<bool> currencyStylesReadyProvider;
// documentMoneyStyles over the source's currencies (none while loading),
// the default currency and the number marks.
extern const ComputedProvider<DocumentMoneyStyles> documentMoneyStylesProvider;
// Its byId map.
extern const ComputedProvider<std::map<qint64, MoneyStyle>> currencyStylesProvider;
// Its noCurrency style.
extern const ComputedProvider<MoneyStyle> noCurrencyMoneyStyleProvider;
// noCurrency when ready, else the pending style.
extern const ComputedProvider<MoneyStyle> moneyStyleFallbackProvider;
// The default currency's style (noCurrency without one) when ready, else
// the pending style.
extern const ComputedProvider<MoneyStyle> baseMoneyStyleProvider;
// Account id to its currency id or none, every account of the source.
extern const ComputedProvider<std::map<qint64, std::optional<qint64>>> accountCurrencyIdsProvider;
// By account id or none: the pending style while not ready; noCurrency for
// none; else the style of the account's currency, noCurrency when it has
// none, has no style or the account is unknown.
extern const Family<std::optional<qint64>, ComputedProvider<MoneyStyle>> accountMoneyStyleProvider;
// Every account of the source to its style (its currency's, else
// noCurrency); pending styles while not ready.
extern const ComputedProvider<std::map<qint64, MoneyStyle>> accountMoneyStylesProvider;
// The lowest id of the rows coded exactly "USD" (case and blanks count);
// none while loading or without one.
extern const ComputedProvider<std::optional<qint64>> usdCurrencyIdProvider;

}  // namespace pv
