#include "investments/money_styles.h"

#include <optional>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/currencies_table.h"

namespace pv {

QFuture<MoneyStyle> accountMoneyStyleOf(AppDatabase& db, qint64 accountId, NumberMarks marks) {
  return db.transaction<MoneyStyle>([&db, accountId, marks = std::move(marks)](TransactionContext& tx) {
    return accountMoneyStyleOf(db, tx, accountId, marks);
  });
}

bool operator==(const CurrencyStyleSource& a, const CurrencyStyleSource& b) {
  return a.accountCurrencyIds == b.accountCurrencyIds && a.currencies == b.currencies;
}

Watch<CurrencyStyleSource> watchCurrencyStyleSource(AppDatabase& db) {
  return db.watches().watch<CurrencyStyleSource>(
      {QStringLiteral("accounts"), QStringLiteral("currencies")}, [&db](Connection& connection) {
        CurrencyStyleSource source;
        Statement accounts = connection.prepare(R"(SELECT "id", "currency_id" FROM "accounts" ORDER BY "id")");
        while (accounts.step()) {
          const ResultRow row = accounts.row();
          source.accountCurrencyIds.emplace(row.integer(0),
                                            row.isNull(1) ? std::nullopt : std::optional<qint64>(row.integer(1)));
        }
        Statement currencies = connection.prepare(R"(SELECT * FROM "currencies" ORDER BY "id")");
        while (currencies.step()) source.currencies.push_back(db.currencies().map(currencies.row()));
        return source;
      });
}

}  // namespace pv
