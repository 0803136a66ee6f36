// What the portfolio's Holdings tab shows, worked out from the page's
// holding rows without widgets: the held rows and the watchlist, the held
// rows in the base currency with their totals, the currencies that lacked a
// rate, the allocation slices and the conversion note; and the texts of a
// holding tile. Pure functions; UI thread or any other.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/exchange.h"
#include "investments/document_currencies.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"
#include "ui/investments/allocation.h"

namespace pv {

class AppLocalizations;
struct Currency;
struct MoneyStyle;
struct NumberMarks;

struct HoldingsTabInputs {
  std::span<const HoldingRow> rows;  // in the page's order
  AllocationMode mode = AllocationMode::byType;
  std::map<qint64, QString> accountNames;
  std::optional<qint64> baseCurrencyId;
  std::span<const FxRate> rates;  // the latest rates, not yet canonical
  std::span<const Currency> currencies;
  SameCurrencyIds same;
  std::map<qint64, std::optional<qint64>> accountCurrencies;
};

struct HoldingsTabFigures {
  std::vector<HoldingRow> held;       // rows with trades, in order
  std::vector<HoldingRow> watchlist;  // rows without, in order
  std::map<qint64, ConvertedHolding> convertedRows;  // by investment id, held rows only
  // Codes of the currencies taken one to one, and of those counted at the
  // cash paid, each in the order first met.
  QStringList oneToOneCodes;
  QStringList atCostCodes;
  bool isConverted = false;  // some held row's currency is not the base (or there is no base)
  Decimal totalValue;
  Decimal totalGain;
  Decimal dayChange;
  double dayChangePercent = 0;  // 0 when the value before the change is zero
  std::vector<AllocationSlice> slices;
  std::optional<QString> note;  // "Converted to {code}" when converted
};

[[nodiscard]] HoldingsTabFigures holdingsTabFigures(const HoldingsTabInputs& inputs,
                                                    const AppLocalizations& catalogue);

// Whether the currency counts as the base: no base, no currency, or one
// canonical currency.
[[nodiscard]] bool isBaseCurrency(std::optional<qint64> currencyId, std::optional<qint64> baseCurrencyId,
                                  const SameCurrencyIds& same);

// One decimal, fixed, with the decimal mark.
[[nodiscard]] QString onePlacePercent(double percent, const NumberMarks& marks);
// "+" before an amount of zero or more, then the amount in the style.
[[nodiscard]] QString signedAmount(const Decimal& amount, const MoneyStyle& style);

// The symbol, two blanks and the name, trimmed.
[[nodiscard]] QString holdingTitle(const HoldingRow& row);
// "Watching", or "{shares} sh" and "Cost {cost}"; then the provider's name
// when it has one.
[[nodiscard]] QStringList holdingSubtitleParts(const AppLocalizations& catalogue, const HoldingRow& row,
                                               const MoneyStyle& style);

// The two lines of a tile's price column and whether the second is good
// news (drawn in the positive colour).
struct HoldingPriceLines {
  QString price;   // "—" without a price
  QString detail;  // "no price", the change today or the gain
  bool positive = true;
};
[[nodiscard]] HoldingPriceLines holdingPriceLines(const AppLocalizations& catalogue, const HoldingRow& row,
                                                  const MoneyStyle& style);

// The row has a price whose day is not `today`.
[[nodiscard]] bool isStalePrice(const HoldingRow& row, const QDate& today);

}  // namespace pv
