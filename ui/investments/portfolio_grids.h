// The portfolio's exports as report grids: the holdings with their values
// and gains (and a total in the base currency), and the trades. Every cell
// goes through one set of cell writers, readable for people or plain for
// machines. Pure functions, no widgets; callable from any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <span>

#include "core/decimal.h"
#include "reports/grid/report_grid.h"

namespace pv {

struct ConvertedHolding;
struct HoldingRow;
struct InvestmentTransaction;
struct NumberMarks;

struct GridWriters {
  std::function<QString(const QDate&)> date;
  std::function<QString(const Decimal&, int places)> amount;
  // Takes the plain decimal text of a number ("." as the mark).
  std::function<QString(const QString&)> number;

  // Amounts grouped with the user's marks and no symbol; numbers with the
  // user's decimal mark.
  [[nodiscard]] static GridWriters readable(std::function<QString(const QDate&)> date, const NumberMarks& marks);
  // ISO dates; amounts fixed to their places, rounded half away from zero,
  // "." and no grouping; numbers as they are.
  [[nodiscard]] static GridWriters plain();
};

// The places a price is written with: the currency's, or the price's own up
// to 4 when it has more.
[[nodiscard]] int pricePlaces(const Decimal& price, int currencyPlaces);

using CurrencyCodeOf = std::function<QString(std::optional<qint64> currencyId)>;
using CurrencyPlacesOf = std::function<int(std::optional<qint64> currencyId)>;

// Rows with trades first, then the watchlist, each in the given order; a
// total row in the base currency over the converted rows when any row has
// trades. `converted` is keyed by investment id.
[[nodiscard]] ReportGrid holdingsGrid(std::span<const HoldingRow> rows, const QString& baseCode, int basePlaces,
                                      const std::map<qint64, ConvertedHolding>& converted,
                                      const CurrencyCodeOf& codeOf, const CurrencyPlacesOf& placesOf,
                                      const GridWriters& writers);

// One row per trade in the given order; "?" for an account or investment
// not in the maps. `placesOf` gives the decimal places of a trade's currency.
[[nodiscard]] ReportGrid investmentTransactionsGrid(std::span<const InvestmentTransaction> trades,
                                                    const std::map<qint64, QString>& accountNames,
                                                    const std::function<int(const InvestmentTransaction&)>& placesOf,
                                                    const std::map<qint64, QString>& symbols,
                                                    const GridWriters& writers);

}  // namespace pv
