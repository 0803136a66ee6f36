#include "investments/document_currencies.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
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

const MoneyStyle& RowMoneyStyles::of(std::optional<qint64> currencyId) const {
  if (!currencyId) return fallback;
  const auto found = byCurrencyId.find(*currencyId);
  return found == byCurrencyId.end() ? fallback : found->second;
}

RowMoneyStyles rowMoneyStyles(std::span<const Currency> currencies, std::optional<qint64> defaultCurrencyId,
                                        const NumberMarks& marks) {
  RowMoneyStyles styles;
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

bool isCrossCurrency(std::optional<qint64> accountCurrencyId, std::optional<qint64> defaultCurrencyId,
                     std::optional<qint64> usDollarId, const SameCurrencyIds& same,
                     std::optional<qint64> securityCurrencyId) {
  if (!securityCurrencyId) return false;
  const std::optional<qint64> account =
      effectiveAccountCurrencyId(accountCurrencyId, defaultCurrencyId, usDollarId, same);
  const std::optional<qint64> security =
      effectiveSecurityCurrencyId(accountCurrencyId, defaultCurrencyId, usDollarId, same, securityCurrencyId);
  return account && security && *account != *security;
}

std::optional<Decimal> convertCashAtLatestRate(const Decimal& amount, std::optional<qint64> baseCurrencyId,
                                               int decimalPlaces, qint64 fromCurrencyId, std::span<const FxRate> rates,
                                               qint64 toCurrencyId) {
  const FxLookup lookup = findRateThroughBase(rates, fromCurrencyId, toCurrencyId, baseCurrencyId);
  if (lookup.source == FxRateSource::fallback) return std::nullopt;
  return (amount * lookup.rate).rounded(std::max(decimalPlaces, 0));
}

std::vector<FxRate> latestFxRates(std::span<const ExchangeRate> rates, const ManualRateKeys& manualRateKeys,
                                  const SameCurrencyIds& same) {
  using Pair = std::pair<qint64, qint64>;
  // The keys as (from, to, day); a listed text that no row's key could
  // equal is left out, so a row matches exactly when its key is listed.
  std::set<std::tuple<qint64, qint64, qint64>> typedKeys;
  for (const QString& key : manualRateKeys) {
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() != 3) continue;
    const QStringList ymd = parts[2].split(QLatin1Char('-'));
    if (ymd.size() != 3) continue;
    bool ok[5] = {};
    const qint64 from = parts[0].toLongLong(&ok[0]);
    const qint64 to = parts[1].toLongLong(&ok[1]);
    const QDate day(ymd[0].toInt(&ok[2]), ymd[1].toInt(&ok[3]), ymd[2].toInt(&ok[4]));
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !day.isValid()) continue;
    if (manualRateKey(from, to, day) == key) typedKeys.emplace(from, to, day.toJulianDay());
  }

  struct Kept {
    const ExchangeRate* row;
    Pair pair;  // canonical, in the row's direction
  };
  std::map<Pair, std::size_t> directedSlot;  // canonical from -> to
  std::vector<Kept> directed;
  std::map<Pair, std::size_t> typedSlot;  // lower | higher canonical id
  std::vector<Kept> typed;
  for (const ExchangeRate& rate : rates) {
    const Pair pair{sameCurrencyId(same, rate.fromCurrencyId), sameCurrencyId(same, rate.toCurrencyId)};
    if (pair.first == pair.second) continue;
    const auto [slot, added] = directedSlot.emplace(pair, directed.size());
    if (added) {
      directed.push_back({&rate, pair});
    } else if (rate.date > directed[slot->second].row->date) {
      directed[slot->second].row = &rate;
    }
    if (typedKeys.empty() ||
        !typedKeys.contains({rate.fromCurrencyId, rate.toCurrencyId, rate.date.toJulianDay()})) {
      continue;
    }
    const Pair undirected = pair.first < pair.second ? pair : Pair{pair.second, pair.first};
    const auto [typedAt, typedAdded] = typedSlot.emplace(undirected, typed.size());
    if (typedAdded) {
      typed.push_back({&rate, pair});
    } else if (rate.date > typed[typedAt->second].row->date) {
      typed[typedAt->second] = {&rate, pair};
    }
  }

  std::vector<FxRate> out;
  out.reserve(directed.size() + typed.size());
  for (const Kept& kept : directed) {
    const Pair undirected = kept.pair.first < kept.pair.second ? kept.pair : Pair{kept.pair.second, kept.pair.first};
    if (typedSlot.contains(undirected)) continue;
    out.push_back(FxRate{kept.pair.first, kept.pair.second, kept.row->rate, kept.row->date, false});
  }
  for (const Kept& kept : typed) {
    out.push_back(FxRate{kept.pair.first, kept.pair.second, kept.row->rate, kept.row->date, true});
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
