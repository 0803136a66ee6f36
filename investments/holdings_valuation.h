// A holding's figures in a target currency: converted at the stored rates
// when the row's currency has one, else counted at the cash paid in its
// accounts' currencies, with the currencies that had no rate named. Exact
// decimals; pure functions, callable from any thread; nothing throws.
#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/exchange.h"
#include "investments/document_currencies.h"

namespace pv {

struct HoldingRow;

struct ConvertedHolding {
  Decimal value;
  Decimal gain;
  Decimal dayChange;
  // The row's canonical currency when it had no rate and was counted at cost.
  std::optional<qint64> atCostCurrencyId;
  // Account currencies taken one to one while counting at cost (canonical).
  std::set<qint64> oneToOneCurrencyIds;

  friend bool operator==(const ConvertedHolding&, const ConvertedHolding&) = default;
};

// `rates` are already canonical (canonicalRates). Unchanged without a target,
// without a row currency or when both are one currency.
[[nodiscard]] ConvertedHolding convertHolding(const HoldingRow& row,
                                              const std::map<qint64, std::optional<qint64>>& accountCurrencies,
                                              std::optional<qint64> targetCurrencyId, std::span<const FxRate> rates,
                                              const SameCurrencyIds& same);

// Holding (investment) id to the row converted into the base currency; puts
// `rates` on canonical ids first.
[[nodiscard]] std::map<qint64, ConvertedHolding> convertPositions(
    std::span<const HoldingRow> rows, const std::map<qint64, std::optional<qint64>>& accountCurrencies,
    std::optional<qint64> defaultCurrencyId, std::span<const FxRate> rates, const SameCurrencyIds& same);

}  // namespace pv
