// Allocation of holdings for the portfolio's pie chart: the rows grouped by
// investment, account or investment type, each group summed, largest first;
// and the English labels of the investment types. Pure functions, no widgets.
#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "investments/holdings_calc.h"

namespace pv {

class AppLocalizations;
enum class InvestmentType;

enum class AllocationMode { byInvestment, byAccount, byType };

template <class Key>
struct KeyedAllocationSlice {
  std::optional<Key> key;
  QString label;
  Decimal value;
  friend bool operator==(const KeyedAllocationSlice&, const KeyedAllocationSlice&) = default;
};

// What a row adds to its slice, given its own total value and the row.
using AllocationValueOf = std::function<Decimal(const Decimal& totalValue, const HoldingRow& row)>;

// Rows that are sold out count for nothing. Slices are in the order their
// keys were first met, then sorted by value, largest first; equal values
// keep that order, so exports repeat.
template <class Key>
[[nodiscard]] std::vector<KeyedAllocationSlice<Key>> allocationByKey(
    std::span<const HoldingRow> rows, const std::function<std::optional<Key>(const HoldingRow&)>& keyOf,
    const std::function<QString(const std::optional<Key>&)>& labelOf, const AllocationValueOf& valueOf) {
  std::vector<KeyedAllocationSlice<Key>> slices;
  for (const HoldingRow& row : rows) {
    if (row.isSoldOut()) continue;
    const std::optional<Key> key = keyOf(row);
    auto slice = std::find_if(slices.begin(), slices.end(), [&key](const auto& s) { return s.key == key; });
    if (slice == slices.end()) {
      slices.push_back({key, labelOf(key), Decimal()});
      slice = slices.end() - 1;
    }
    slice->value += valueOf(row.totalValue(), row);
  }
  std::stable_sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) { return a.value > b.value; });
  return slices;
}

// One slice key for every mode: the symbol, the account id or the type's
// stored code, as text.
using AllocationSlice = KeyedAllocationSlice<QString>;

// byInvestment: the symbol; byAccount: the first trade's account when it is
// in `accountNames`, else "Unassigned"; byType: the type's label.
[[nodiscard]] std::vector<AllocationSlice> allocationSlices(AllocationMode mode, std::span<const HoldingRow> rows,
                                                            const std::map<qint64, QString>& accountNames,
                                                            const AppLocalizations& catalogue,
                                                            const AllocationValueOf& valueOf);

// "Other", "Stock", "Mutual Fund", ... "Intl. Bond".
[[nodiscard]] QString investmentTypeLabelIn(const AppLocalizations& catalogue, InvestmentType type);

}  // namespace pv
