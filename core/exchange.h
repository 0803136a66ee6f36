// Exchange-rate lookup in a prepared list of current rates, and conversion
// of amounts with it. The caller decides which rates are current; the first
// matching entry of the list wins. Exact and pure; callable from any thread.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "core/decimal.h"

namespace pv {

// Inverted rates are cut to this many places when they do not terminate.
inline constexpr int kInverseRatePlaces = 10;

struct FxRate {
  std::int64_t fromCurrencyId = 0;
  std::int64_t toCurrencyId = 0;
  Decimal rate;  // units of "to" for one unit of "from"
  QDate date;
  bool manual = false;  // entered by hand
};

enum class FxRateSource { same, direct, inverse, viaBase, fallback };
// "FxRateSource." followed by the name.
[[nodiscard]] QString toString(FxRateSource source);

struct FxLookup {
  Decimal rate;
  FxRateSource source = FxRateSource::fallback;

  friend bool operator==(const FxLookup&, const FxLookup&) = default;
};

struct FxConversion {
  Decimal amount;
  bool usedFallback = false;  // no usable rate: the amount is carried over unchanged

  friend bool operator==(const FxConversion&, const FxConversion&) = default;
};

// Rate 1 `same` for one currency; else the first from → to entry (a zero
// rate there gives rate 1 `fallback`); else the inverse of the first
// to → from entry (zero: `fallback`); else rate 1 `fallback`.
[[nodiscard]] FxLookup findRateDetailed(std::span<const FxRate> rates, std::int64_t fromCurrencyId,
                                        std::int64_t toCurrencyId);

// As findRateDetailed; a fallback is retried through `baseCurrencyId` (when
// given and neither of the pair) as the product from → base × base → to.
[[nodiscard]] FxLookup findRateThroughBase(std::span<const FxRate> rates, std::int64_t fromCurrencyId,
                                           std::int64_t toCurrencyId,
                                           std::optional<std::int64_t> baseCurrencyId);

// amount × the findRateDetailed rate.
[[nodiscard]] FxConversion convertDetailed(const Decimal& amount, std::span<const FxRate> rates,
                                           std::int64_t fromCurrencyId, std::int64_t toCurrencyId);

}  // namespace pv
