#include "core/exchange.h"

#include <algorithm>

#include "core/rational.h"

namespace pv {

QString toString(FxRateSource source) {
  switch (source) {
    case FxRateSource::same:
      return QStringLiteral("FxRateSource.same");
    case FxRateSource::direct:
      return QStringLiteral("FxRateSource.direct");
    case FxRateSource::inverse:
      return QStringLiteral("FxRateSource.inverse");
    case FxRateSource::viaBase:
      return QStringLiteral("FxRateSource.viaBase");
    case FxRateSource::fallback:
      break;
  }
  return QStringLiteral("FxRateSource.fallback");
}

namespace {

const FxRate* firstOf(std::span<const FxRate> rates, std::int64_t from, std::int64_t to) {
  const auto it = std::find_if(rates.begin(), rates.end(), [&](const FxRate& r) {
    return r.fromCurrencyId == from && r.toCurrencyId == to;
  });
  return it == rates.end() ? nullptr : &*it;
}

FxLookup fallback() { return {Decimal(1), FxRateSource::fallback}; }

}  // namespace

FxLookup findRateDetailed(std::span<const FxRate> rates, std::int64_t fromCurrencyId,
                          std::int64_t toCurrencyId) {
  if (fromCurrencyId == toCurrencyId) return {Decimal(1), FxRateSource::same};
  // A zero entry decides too: it is not passed over for the opposite pair.
  if (const FxRate* direct = firstOf(rates, fromCurrencyId, toCurrencyId)) {
    if (direct->rate.isZero()) return fallback();
    return {direct->rate, FxRateSource::direct};
  }
  if (const FxRate* opposite = firstOf(rates, toCurrencyId, fromCurrencyId)) {
    if (opposite->rate.isZero()) return fallback();
    return {(Decimal(1) / opposite->rate).toDecimal(kInverseRatePlaces), FxRateSource::inverse};
  }
  return fallback();
}

FxLookup findRateThroughBase(std::span<const FxRate> rates, std::int64_t fromCurrencyId,
                             std::int64_t toCurrencyId, std::optional<std::int64_t> baseCurrencyId) {
  const FxLookup plain = findRateDetailed(rates, fromCurrencyId, toCurrencyId);
  if (plain.source != FxRateSource::fallback || !baseCurrencyId ||
      *baseCurrencyId == fromCurrencyId || *baseCurrencyId == toCurrencyId) {
    return plain;
  }
  const FxLookup toBase = findRateDetailed(rates, fromCurrencyId, *baseCurrencyId);
  const FxLookup fromBase = findRateDetailed(rates, *baseCurrencyId, toCurrencyId);
  if (toBase.source == FxRateSource::fallback || fromBase.source == FxRateSource::fallback) {
    return plain;
  }
  return {toBase.rate * fromBase.rate, FxRateSource::viaBase};
}

FxConversion convertDetailed(const Decimal& amount, std::span<const FxRate> rates,
                             std::int64_t fromCurrencyId, std::int64_t toCurrencyId) {
  const FxLookup lookup = findRateDetailed(rates, fromCurrencyId, toCurrencyId);
  return {amount * lookup.rate, lookup.source == FxRateSource::fallback};
}

}  // namespace pv
