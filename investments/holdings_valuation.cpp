#include "investments/holdings_valuation.h"

#include "investments/holdings_calc.h"

namespace pv {

ConvertedHolding convertHolding(const HoldingRow& row,
                                const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                std::optional<qint64> targetCurrencyId, std::span<const FxRate> rates,
                                const SameCurrencyIds& same) {
  const auto unchanged = [&row] {
    return ConvertedHolding{row.totalValue(), row.gain(), row.dayChangeValue(), {}, {}};
  };
  if (!targetCurrencyId || !row.currencyId) return unchanged();
  const qint64 base = sameCurrencyId(same, *targetCurrencyId);
  const qint64 from = sameCurrencyId(same, *row.currencyId);
  if (from == base) return unchanged();

  const FxConversion value = convertDetailed(row.totalValue(), rates, from, base);
  if (!value.usedFallback) {
    return ConvertedHolding{value.amount, convertDetailed(row.gain(), rates, from, base).amount,
                            convertDetailed(row.dayChangeValue(), rates, from, base).amount, {}, {}};
  }
  // No rate for the security's currency: count it at the cash paid.
  ConvertedHolding atCost;
  atCost.atCostCurrencyId = from;
  for (const auto& [accountId, cost] : row.accountCosts) {
    const auto currency = accountCurrencies.find(accountId);
    if (currency == accountCurrencies.end() || !currency->second) {
      atCost.value += cost;
      continue;
    }
    const qint64 paidIn = sameCurrencyId(same, *currency->second);
    if (paidIn == base) {
      atCost.value += cost;
      continue;
    }
    const FxLookup lookup = findRateDetailed(rates, paidIn, base);
    if (lookup.source == FxRateSource::fallback) {
      atCost.oneToOneCurrencyIds.insert(paidIn);
      atCost.value += cost;
    } else {
      atCost.value += cost * lookup.rate;
    }
  }
  return atCost;
}

std::map<qint64, ConvertedHolding> convertPositions(std::span<const HoldingRow> rows,
                                                    const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                                    std::optional<qint64> defaultCurrencyId,
                                                    std::span<const FxRate> rates, const SameCurrencyIds& same) {
  const std::vector<FxRate> canonical = canonicalRates(rates, same);
  std::map<qint64, ConvertedHolding> converted;
  for (const HoldingRow& row : rows) {
    converted.insert_or_assign(row.investmentId,
                               convertHolding(row, accountCurrencies, defaultCurrencyId, canonical, same));
  }
  return converted;
}

}  // namespace pv
