#include "database/access/accounts/account_money_style.h"

#include <algorithm>
#include <optional>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

// Currency digits beyond this are not a display style any more.
constexpr int kMaxDigits = 8;

// The style of the currency the query's first row describes (symbol,
// digits), its one parameter bound to `key` when given.
std::optional<MoneyStyle> styleOfCurrency(TransactionContext& tx, std::string_view sql, std::optional<qint64> key,
                                          const NumberMarks& marks) {
  Statement select = tx.connection().prepare(sql);
  if (key.has_value()) select.bind(1, *key);
  if (!select.step() || select.row().isNull(0)) return std::nullopt;
  const ResultRow row = select.row();
  const auto digits = static_cast<int>(std::clamp<qint64>(row.integer(1), 0, kMaxDigits));
  return MoneyStyle{.symbol = row.text(0).trimmed(), .decimalPlaces = digits, .marks = marks};
}

}  // namespace

MoneyStyle MoneyStyle::pending() {
  MoneyStyle style;
  style.kind = Kind::pending;
  return style;
}

QString MoneyStyle::format(const Decimal& amount) const {
  if (isPending()) return {};
  return formatAmount(amount, decimalPlaces, marks, symbol);
}

QString MoneyStyle::toString() const {
  if (isPending()) return QStringLiteral("MoneyStyle.pending");
  const QString sample = groupedInt(1234, marks) + marks.decimal + QStringLiteral("56");
  return QStringLiteral("MoneyStyle(%1, %2, %3, %4)").arg(code, symbol).arg(decimalPlaces).arg(sample);
}

MoneyStyle CurrencyRowMoneyStyles::accountMoneyStyleOf(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                       const NumberMarks& marks) const {
  if (std::optional<MoneyStyle> own = styleOfCurrency(
          tx,
          R"(SELECT c."symbol", c."decimal_places" FROM "accounts" a JOIN "currencies" c ON c."id" = a."currency_id" )"
          R"(WHERE a."id" = ?)",
          accountId, marks)) {
    return *own;
  }
  const std::optional<QString> chosen = db.getSetting(tx, QString(settingKeys::kDefaultCurrencyId));
  bool isNumber = false;
  const qint64 chosenId = chosen.has_value() ? chosen->trimmed().toLongLong(&isNumber) : 0;
  if (isNumber) {
    if (std::optional<MoneyStyle> fallback = styleOfCurrency(
            tx, R"(SELECT "symbol", "decimal_places" FROM "currencies" WHERE "id" = ?)", chosenId, marks)) {
      return *fallback;
    }
  }
  if (std::optional<MoneyStyle> first = styleOfCurrency(
          tx, R"(SELECT "symbol", "decimal_places" FROM "currencies" ORDER BY "id" LIMIT 1)", std::nullopt, marks)) {
    return *first;
  }
  return MoneyStyle{.symbol = QStringLiteral("$"), .decimalPlaces = 2, .marks = marks};
}

}  // namespace pv
