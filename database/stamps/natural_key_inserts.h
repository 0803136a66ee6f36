// The natural-key uid a new row of investment_prices, budget_limit_history,
// exchange_rates or reconciliations takes at insert, under the current
// document's uid key. None when none can be made now: no clean dates
// correction in this open, no key for the current document, no such parent,
// or a parent without an opaque uid. The row then keeps the table's random
// uid until the next rewrite. Worker thread only; joins the caller's
// transaction.
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace pv {

class AppDatabase;
class Decimal;
class TransactionContext;

// 32 lowercase hexadecimal digits: the form a natural key may be made of.
[[nodiscard]] bool isOpaqueUid(QStringView uid);
// Whether the last dates correction of this open finished cleanly.
[[nodiscard]] bool hadCleanDatesCorrection(const AppDatabase& database);

[[nodiscard]] std::optional<QString> priceUidForInsert(AppDatabase& database, TransactionContext& tx,
                                                       qint64 investmentId, QDate day);
// Only the year and month of `month` count.
[[nodiscard]] std::optional<QString> budgetMonthUidForInsert(AppDatabase& database, TransactionContext& tx,
                                                             qint64 categoryId, QDate month);
[[nodiscard]] std::optional<QString> reconciliationUidForInsert(AppDatabase& database, TransactionContext& tx,
                                                                qint64 accountId, QDate day,
                                                                const Decimal& endingBalance);
// Over both currency codes as stored.
[[nodiscard]] std::optional<QString> rateUidForInsert(AppDatabase& database, TransactionContext& tx,
                                                      qint64 fromCurrencyId, qint64 toCurrencyId, QDate day);

}  // namespace pv
