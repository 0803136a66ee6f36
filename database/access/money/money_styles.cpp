#include "database/access/money/money_styles.h"

#include <algorithm>

#include "core/world_currencies.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/currencies_table.h"

namespace pv {
namespace {

QString codeKey(const QString& code) { return code.trimmed().toUpper(); }

// The world symbol of a code, none when the table does not know it.
std::optional<QString> worldSymbolOf(const QString& code) {
  const WorldCurrency* world = worldCurrencyByCode(codeKey(code));
  if (world == nullptr) return std::nullopt;
  return world->symbol;
}

std::vector<Currency> storedCurrencies(AppDatabase& db, TransactionContext& tx) {
  std::vector<Currency> rows;
  Statement select = tx.connection().prepare(R"(SELECT * FROM "currencies" ORDER BY "id")");
  while (select.step()) rows.push_back(db.currencies().map(select.row()));
  return rows;
}

}  // namespace

MoneyStyle moneyStyleOf(const Currency& currency, const NumberMarks& marks) {
  const std::optional<QString> world = worldSymbolOf(currency.code);
  const QString own = currency.symbol.trimmed();
  QString symbol;
  if (!own.isEmpty()) {
    symbol = (!world.has_value() || own.toUpper() != codeKey(currency.code)) ? own : *world;
  } else {
    symbol = world.value_or(currency.code);
  }
  // Stored places outside 0 to 8 are not a display style (a negative count
  // cannot be written at all).
  return MoneyStyle{.symbol = symbol,
                    .decimalPlaces = static_cast<int>(std::clamp<qint64>(currency.decimalPlaces, 0, 8)),
                    .marks = marks,
                    .code = currency.code};
}

namespace {

// The dollar rule over made styles: only the base keeps the bare dollar.
struct DollarRule {
  QString baseCode;
  QString baseDollar;

  [[nodiscard]] MoneyStyle applied(MoneyStyle style) const {
    const QString code = codeKey(style.code);
    if (code == baseCode) {
      style.symbol = baseDollar;
    } else if (style.symbol == baseDollar) {
      const std::optional<QString> world = worldSymbolOf(style.code);
      if (world.has_value() && *world != baseDollar) {
        style.symbol = *world;
      } else {
        style.symbol = hasBareDollarSign(code) ? code.left(2) + QLatin1Char('$') : style.code.trimmed();
      }
    }
    return style;
  }
};

std::optional<DollarRule> dollarRuleFor(std::span<const Currency> currencies, std::optional<qint64> baseId,
                                        const std::map<qint64, MoneyStyle>& made) {
  if (!baseId) return std::nullopt;
  const auto base = std::find_if(currencies.begin(), currencies.end(),
                                 [&](const Currency& currency) { return currency.id == *baseId; });
  if (base == currencies.end()) return std::nullopt;
  const QString baseCode = codeKey(base->code);
  if (!hasBareDollarSign(baseCode)) return std::nullopt;
  const MoneyStyle& baseStyle = made.at(base->id);
  const std::optional<QString> world = worldSymbolOf(base->code);
  const QString dollar = world.has_value() && baseStyle.symbol == *world ? QStringLiteral("$") : baseStyle.symbol;
  return DollarRule{baseCode, dollar};
}

}  // namespace

DocumentMoneyStyles documentMoneyStyles(std::span<const Currency> currencies, std::optional<qint64> baseCurrencyId,
                                        const NumberMarks& marks) {
  DocumentMoneyStyles styles;
  for (const Currency& currency : currencies) styles.byId.insert_or_assign(currency.id, moneyStyleOf(currency, marks));
  const std::optional<DollarRule> rule = dollarRuleFor(currencies, baseCurrencyId, styles.byId);
  if (rule.has_value()) {
    for (auto& [id, style] : styles.byId) style = rule->applied(std::move(style));
  }
  std::optional<qint64> dollar;
  for (const Currency& currency : currencies) {
    if (codeKey(currency.code) == QLatin1String("USD") && (!dollar || currency.id < *dollar)) dollar = currency.id;
  }
  if (dollar) {
    styles.noCurrency = styles.byId.at(*dollar);
  } else {
    styles.noCurrency = rule.has_value() ? rule->applied(usDollarMoneyStyle(marks)) : usDollarMoneyStyle(marks);
  }
  return styles;
}

MoneyStyle accountMoneyStyleOf(AppDatabase& db, TransactionContext& tx, qint64 accountId, const NumberMarks& marks) {
  std::optional<std::optional<qint64>> accountCurrency;
  {
    Statement select = tx.connection().prepare(R"(SELECT "currency_id" FROM "accounts" WHERE "id" = ?)");
    select.bind(1, accountId);
    if (select.step()) {
      const ResultRow row = select.row();
      accountCurrency = row.isNull(0) ? std::nullopt : std::optional<qint64>(row.integer(0));
    }
  }
  const std::vector<Currency> currencies = storedCurrencies(db, tx);
  const std::optional<Currency> base = baseCurrencyRow(db, tx);
  const DocumentMoneyStyles styles =
      documentMoneyStyles(currencies, base ? std::optional<qint64>(base->id) : std::nullopt, marks);
  if (!accountCurrency.has_value()) return styles.noCurrency;
  return styleOfCurrency(styles.byId, *accountCurrency, styles.noCurrency);
}

}  // namespace pv
