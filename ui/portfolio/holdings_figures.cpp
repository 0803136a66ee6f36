#include "ui/portfolio/holdings_figures.h"

#include <algorithm>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/money.h"
#include "database/tables/currencies_table.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {
namespace {

void addOnce(std::vector<qint64>& ids, qint64 id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

QStringList codesOf(const std::vector<qint64>& ids, std::span<const Currency> currencies) {
  QStringList codes;
  for (const qint64 id : ids) {
    const auto found =
        std::find_if(currencies.begin(), currencies.end(), [id](const Currency& c) { return c.id == id; });
    if (found != currencies.end()) codes << found->code;
  }
  return codes;
}

}  // namespace

bool isBaseCurrency(std::optional<qint64> currencyId, std::optional<qint64> baseCurrencyId,
                    const SameCurrencyIds& same) {
  if (!baseCurrencyId || !currencyId) return true;
  return sameCurrencyId(same, *currencyId) == sameCurrencyId(same, *baseCurrencyId);
}

HoldingsTabFigures holdingsTabFigures(const HoldingsTabInputs& inputs, const AppLocalizations& catalogue) {
  HoldingsTabFigures figures;
  for (const HoldingRow& row : inputs.rows) {
    (row.hasTransactions ? figures.held : figures.watchlist).push_back(row);
  }
  figures.isConverted = std::any_of(figures.held.begin(), figures.held.end(), [&inputs](const HoldingRow& row) {
    return row.currencyId.has_value() &&
           (!inputs.baseCurrencyId || !isBaseCurrency(row.currencyId, inputs.baseCurrencyId, inputs.same));
  });
  std::map<qint64, ConvertedHolding> converted = convertPositions(
      figures.held, inputs.accountCurrencies, inputs.baseCurrencyId, inputs.rates, inputs.same);

  std::vector<qint64> oneToOne;
  std::vector<qint64> atCost;
  for (const HoldingRow& row : figures.held) {
    const ConvertedHolding& value = converted[row.investmentId];
    for (const qint64 id : value.oneToOneCurrencyIds) addOnce(oneToOne, id);
    if (value.atCostCurrencyId) addOnce(atCost, *value.atCostCurrencyId);
    figures.totalValue += value.value;
    figures.totalGain += value.gain;
    figures.dayChange += value.dayChange;
  }
  figures.oneToOneCodes = codesOf(oneToOne, inputs.currencies);
  figures.atCostCodes = codesOf(atCost, inputs.currencies);
  const Decimal before = figures.totalValue - figures.dayChange;
  if (!before.isZero()) figures.dayChangePercent = figures.dayChange.toDouble() / before.toDouble() * 100.0;

  figures.slices = allocationSlices(inputs.mode, figures.held, inputs.accountNames, catalogue,
                                    [&converted](const Decimal&, const HoldingRow& row) {
                                      const auto found = converted.find(row.investmentId);
                                      return found != converted.end() ? found->second.value : Decimal();
                                    });
  if (figures.isConverted) {
    const auto base = std::find_if(inputs.currencies.begin(), inputs.currencies.end(), [&inputs](const Currency& c) {
      return inputs.baseCurrencyId && c.id == *inputs.baseCurrencyId;
    });
    figures.note = base != inputs.currencies.end() ? catalogue.dashConvertedTo(base->code)
                                                   : catalogue.portfolioConvertedToBase();
  }
  figures.convertedRows = std::move(converted);
  return figures;
}

QString onePlacePercent(double percent, const NumberMarks& marks) {
  return withDecimalMark(QString::number(percent, 'f', 1), marks);
}

QString signedAmount(const Decimal& amount, const MoneyStyle& style) {
  const QString text = style.format(amount);
  return amount.isNegative() ? text : u'+' + text;
}

QString holdingTitle(const HoldingRow& row) { return (row.symbol + QStringLiteral("  ") + row.name).trimmed(); }

QStringList holdingSubtitleParts(const AppLocalizations& catalogue, const HoldingRow& row, const MoneyStyle& style) {
  QStringList parts;
  if (!row.hasTransactions) {
    parts << QStringLiteral("Watching");
  } else {
    parts << catalogue.portfolioSharesCount(amountEntryText(row.shares, style.marks))
          << catalogue.portfolioCostBasis(style.format(row.costBasis));
  }
  if (!row.providerName.isEmpty()) parts << row.providerName;
  return parts;
}

HoldingPriceLines holdingPriceLines(const AppLocalizations& catalogue, const HoldingRow& row,
                                    const MoneyStyle& style) {
  HoldingPriceLines lines;
  if (!row.price) {
    lines.price = QStringLiteral("\u2014");
    lines.detail = QStringLiteral("no price");
    lines.positive = row.hasTransactions ? !row.gain().isNegative() : true;
    return lines;
  }
  lines.price = style.format(*row.price);
  if (!row.hasTransactions) {
    const Decimal change = row.change.value_or(Decimal());
    lines.detail = catalogue.portfolioChangeToday(signedAmount(change, style),
                                                  onePlacePercent(row.dayChangePercent(), style.marks));
    lines.positive = !change.isNegative();
  } else {
    const Decimal gain = row.gain();
    lines.detail = signedAmount(gain, style) + QStringLiteral(" (") +
                   onePlacePercent(row.gainPercent(), style.marks) + QStringLiteral("%)");
    lines.positive = !gain.isNegative();
  }
  return lines;
}

bool isStalePrice(const HoldingRow& row, const QDate& today) {
  return row.price.has_value() && row.priceDate.has_value() && *row.priceDate != today;
}

}  // namespace pv
