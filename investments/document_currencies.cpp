#include "investments/document_currencies.h"

#include <algorithm>
#include <tuple>

#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"

namespace pv {
namespace {

// Digits beyond this are not a display style any more.
constexpr qint64 kMaxPlaces = 8;

QString codeKey(const Currency& currency) { return currency.code.trimmed().toUpper(); }

MoneyStyle styleOf(const Currency& currency, const NumberMarks& marks) {
  return MoneyStyle{currency.symbol, static_cast<int>(std::clamp<qint64>(currency.decimalPlaces, 0, kMaxPlaces)),
                    marks};
}

std::optional<qint64> canonical(const SameCurrencyIds& same, std::optional<qint64> id) {
  if (!id) return std::nullopt;
  return sameCurrencyId(same, *id);
}

}  // namespace

const MoneyStyle& DocumentMoneyStyles::of(std::optional<qint64> currencyId) const {
  if (!currencyId) return fallback;
  const auto found = byCurrencyId.find(*currencyId);
  return found == byCurrencyId.end() ? fallback : found->second;
}

DocumentMoneyStyles documentMoneyStyles(std::span<const Currency> currencies, std::optional<qint64> defaultCurrencyId,
                                        const NumberMarks& marks) {
  DocumentMoneyStyles styles;
  for (const Currency& currency : currencies) styles.byCurrencyId.emplace(currency.id, styleOf(currency, marks));
  if (const std::optional<qint64> dollar = usDollarCurrencyId(currencies)) {
    styles.fallback = styles.byCurrencyId.at(*dollar);
  } else {
    styles.fallback = MoneyStyle{QStringLiteral("$"), 2, marks};
  }
  if (defaultCurrencyId) {
    if (const auto found = styles.byCurrencyId.find(*defaultCurrencyId); found != styles.byCurrencyId.end()) {
      styles.fallback = found->second;
    }
  }
  return styles;
}

SameCurrencyIds sameCurrencyIdsOf(std::span<const Currency> currencies) {
  std::map<QString, qint64> lowestByCode;
  for (const Currency& currency : currencies) {
    const auto [found, added] = lowestByCode.emplace(codeKey(currency), currency.id);
    if (!added) found->second = std::min(found->second, currency.id);
  }
  SameCurrencyIds same;
  for (const Currency& currency : currencies) {
    const qint64 lowest = lowestByCode.at(codeKey(currency));
    if (lowest != currency.id) same.emplace(currency.id, lowest);
  }
  return same;
}

qint64 sameCurrencyId(const SameCurrencyIds& same, qint64 currencyId) {
  const auto found = same.find(currencyId);
  return found == same.end() ? currencyId : found->second;
}

std::optional<qint64> usDollarCurrencyId(std::span<const Currency> currencies) {
  std::optional<qint64> lowest;
  for (const Currency& currency : currencies) {
    if (codeKey(currency) == QLatin1String("USD") && (!lowest || currency.id < *lowest)) lowest = currency.id;
  }
  return lowest;
}

std::optional<qint64> effectiveAccountCurrencyId(std::optional<qint64> accountCurrencyId,
                                                 std::optional<qint64> defaultCurrencyId,
                                                 std::optional<qint64> usDollarId, const SameCurrencyIds& same) {
  if (accountCurrencyId) return canonical(same, accountCurrencyId);
  if (usDollarId) return canonical(same, usDollarId);
  return canonical(same, defaultCurrencyId);
}

std::optional<qint64> effectiveSecurityCurrencyId(std::optional<qint64> accountCurrencyId,
                                                  std::optional<qint64> defaultCurrencyId,
                                                  std::optional<qint64> usDollarId, const SameCurrencyIds& same,
                                                  std::optional<qint64> securityCurrencyId) {
  if (securityCurrencyId) return canonical(same, securityCurrencyId);
  return effectiveAccountCurrencyId(accountCurrencyId, defaultCurrencyId, usDollarId, same);
}

std::vector<FxRate> latestFxRates(std::span<const ExchangeRate> rates, const std::set<qint64>& manualRateIds,
                                  const SameCurrencyIds& same) {
  using Pair = std::pair<qint64, qint64>;
  const auto newer = [](const ExchangeRate& a, const ExchangeRate& b) {
    return std::tie(a.date, a.id) > std::tie(b.date, b.id);
  };
  const auto pairOf = [&](const ExchangeRate& rate) {
    return Pair{sameCurrencyId(same, rate.fromCurrencyId), sameCurrencyId(same, rate.toCurrencyId)};
  };
  const auto unordered = [](Pair p) { return p.first < p.second ? p : Pair{p.second, p.first}; };

  std::map<Pair, const ExchangeRate*> newestManual;  // by unordered pair
  std::map<Pair, const ExchangeRate*> newestByDirection;
  for (const ExchangeRate& rate : rates) {
    const Pair pair = pairOf(rate);
    if (pair.first == pair.second) continue;
    std::map<Pair, const ExchangeRate*>& newest = manualRateIds.contains(rate.id) ? newestManual : newestByDirection;
    const Pair key = manualRateIds.contains(rate.id) ? unordered(pair) : pair;
    const auto [found, added] = newest.emplace(key, &rate);
    if (!added && newer(rate, *found->second)) found->second = &rate;
  }
  std::set<const ExchangeRate*> kept;
  for (const auto& [pair, rate] : newestManual) kept.insert(rate);
  for (const auto& [pair, rate] : newestByDirection) {
    if (!newestManual.contains(unordered(pair))) kept.insert(rate);
  }
  std::vector<FxRate> out;
  for (const ExchangeRate& rate : rates) {
    if (!kept.contains(&rate)) continue;
    const Pair pair = pairOf(rate);
    out.push_back(FxRate{pair.first, pair.second, rate.rate, rate.date, manualRateIds.contains(rate.id)});
  }
  return out;
}

std::vector<FxRate> canonicalRates(std::span<const FxRate> rates, const SameCurrencyIds& same) {
  if (same.empty()) return {rates.begin(), rates.end()};
  std::vector<FxRate> out;
  std::map<std::pair<qint64, qint64>, std::size_t> slotOfPair;
  for (const FxRate& rate : rates) {
    FxRate moved = rate;
    moved.fromCurrencyId = sameCurrencyId(same, rate.fromCurrencyId);
    moved.toCurrencyId = sameCurrencyId(same, rate.toCurrencyId);
    if (moved.fromCurrencyId == moved.toCurrencyId) continue;
    const auto [found, added] = slotOfPair.emplace(std::pair{moved.fromCurrencyId, moved.toCurrencyId}, out.size());
    if (added) {
      out.push_back(std::move(moved));
      continue;
    }
    FxRate& held = out[found->second];
    const bool wins = moved.manual != held.manual ? moved.manual : moved.date > held.date;
    if (wins) held = std::move(moved);
  }
  return out;
}

}  // namespace pv
