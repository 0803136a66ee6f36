// The widget-free rules of the Currency & Quotes tab: which stored rates
// belong to one currency and which of them is in use, a row's rate as base
// units, the rate text after a change of direction, the words for an update
// run, the line of the newest rate day and the filter of a custom code.
// Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "database/tables/exchange_rates_table.h"
#include "market/fx_update.h"

namespace pv {

class LoftdeskDateFormat;
struct NumberMarks;

// Places of a rate worked out by division (an inverted rate, a flip).
inline constexpr int kRatePlaces = 10;

struct CurrencyRates {
  std::optional<ExchangeRate> inUse{};
  std::vector<ExchangeRate> rows{};  // the pair's rows, newest day first
};

// The rows between `currencyId` and `baseId` in either direction, newest
// first; in use is the newest typed row (its manualRateKey in `manualKeys`),
// else the newest stored from the currency to the base, else the newest.
[[nodiscard]] CurrencyRates ratesForCurrency(std::span<const ExchangeRate> rows, qint64 baseId, qint64 currencyId,
                                             const std::set<QString>& manualKeys);

// Base units one unit of `currencyId` is worth by `row`: its rate when it is
// stored from the currency, else 1 / rate at kRatePlaces.
[[nodiscard]] Decimal unitsOfBase(const ExchangeRate& row, qint64 currencyId);

// The rate text once the direction changes: formatRate of 1 / the typed
// value, or none (the text stays) when it is blank, unreadable or not above
// zero.
[[nodiscard]] std::optional<QString> flippedRateText(const QString& text, const NumberMarks& marks);

// The words of an update run's outcome, dates in the short format.
[[nodiscard]] QString fxOutcomeMessage(const FxUpdateOutcome& outcome, const LoftdeskDateFormat& dates);
// The words of a run that failed with an error.
[[nodiscard]] QString fxRunFailedMessage();

// "Never downloaded" without rows, else "Last updated" and the newest day.
[[nodiscard]] QString lastUpdatedLine(std::span<const ExchangeRate> rows, const LoftdeskDateFormat& dates);

// A custom code field's text after an edit: letters A to Z only (others
// dropped), upper-cased, at most five.
[[nodiscard]] QString customCodeText(const QString& typed);

}  // namespace pv
