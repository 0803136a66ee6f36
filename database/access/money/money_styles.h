// How amounts of each currency are shown: the style of one currency row,
// the styles of a document with the dollar-sign rule (in a document whose
// base is a dollar-sign currency only the base shows the bare "$"), the
// style of amounts without a currency, and the one-off style of an account
// read inside a transaction. Pure but for accountMoneyStyleOf, which runs
// on the document's worker inside the caller's transaction.
#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <span>

#include "core/money.h"
#include "database/tables/currencies_table.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// The style of one currency before the dollar rule: the row's own symbol
// (trimmed) unless it is blank or repeats the code in any case, then the
// world table's symbol, else the code as stored; the row's decimal places.
[[nodiscard]] MoneyStyle moneyStyleOf(const Currency& currency, const NumberMarks& marks);

struct DocumentMoneyStyles {
  std::map<qint64, MoneyStyle> byId{};
  // For amounts whose account has no currency: the style of the lowest-id
  // row coded "USD" (trimmed, upper-cased), else "USD", "$", 2 places.
  MoneyStyle noCurrency{};

  friend bool operator==(const DocumentMoneyStyles&, const DocumentMoneyStyles&) = default;
};

// Every row's style with the dollar rule applied for `baseCurrencyId`.
[[nodiscard]] DocumentMoneyStyles documentMoneyStyles(std::span<const Currency> currencies,
                                                      std::optional<qint64> baseCurrencyId,
                                                      const NumberMarks& marks = {});

// "USD", "$", 2 places, "." and ",".
[[nodiscard]] MoneyStyle usDollarMoneyStyle(const NumberMarks& marks = {});
// The style under the id; `fallback` for none or an id without a style.
[[nodiscard]] MoneyStyle styleOfCurrency(const std::map<qint64, MoneyStyle>& styles, std::optional<qint64> currencyId,
                                         const MoneyStyle& fallback = usDollarMoneyStyle());

// The style of the account's currency in the document's styles (the base
// from "document.defaultCurrencyId", else the first currency); noCurrency
// for an unknown account, one without a currency or a currency without a
// style. Inside the caller's transaction (investments/money_styles.h has
// the form that opens its own).
[[nodiscard]] MoneyStyle accountMoneyStyleOf(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                             const NumberMarks& marks = {});

}  // namespace pv
