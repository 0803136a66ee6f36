// The money styles of a document's currencies (the rules themselves are in
// database/access/money/money_styles.h, where the data layer reaches them):
// the one-off style of an account in a transaction of its own, and the
// watch of what the state values make the styles from.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/money.h"
#include "database/access/money/money_styles.h"
#include "database/engine/watch.h"
#include "database/tables/currencies_table.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct Currency;

// The style of an account's currency in the document's styles
// (accountMoneyStyleOf over the caller's transaction), in a transaction of
// its own; finishes on the document's database worker.
[[nodiscard]] QFuture<MoneyStyle> accountMoneyStyleOf(AppDatabase& db, qint64 accountId, NumberMarks marks = {});

// What the styles are made from: every account's currency (deleted accounts
// too) and every currency row.
struct CurrencyStyleSource {
  std::map<qint64, std::optional<qint64>> accountCurrencyIds{};
  std::vector<Currency> currencies{};

  friend bool operator==(const CurrencyStyleSource&, const CurrencyStyleSource&);
};
// Loaded when subscribed and again after every write of the accounts or
// the currencies.
[[nodiscard]] Watch<CurrencyStyleSource> watchCurrencyStyleSource(AppDatabase& db);

}  // namespace pv
