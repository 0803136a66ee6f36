#include "split/engine/rounding.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "split/model/split_errors.h"

namespace pv {

InsertionOrderedMap<Decimal> allocateMinorUnitsExactly(const InsertionOrderedMap<Rational>& shares,
                                                       int minorUnitDigits, const Decimal& total) {
  if (shares.empty()) {
    if (total.isZero()) return {};
    throw SplitArgumentError("cannot allocate " + total.toStdString() + " across nobody");
  }
  if (minorUnitDigits < 0 || minorUnitDigits > kMaxMinorUnitDigits) {
    throw SplitArgumentError("minorUnitDigits must be between 0 and " + std::to_string(kMaxMinorUnitDigits) +
                             ", got " + std::to_string(minorUnitDigits));
  }
  const Decimal scale = Decimal::fromUnscaled(1, -minorUnitDigits);
  const Decimal target = total * scale;
  if (!target.isInteger()) {
    throw SplitArgumentError("total " + total.toStdString() + " has more than " + std::to_string(minorUnitDigits) +
                             " minor-unit digits");
  }

  struct Part {
    const QString* key;
    Decimal units;
    Rational remainder;
  };
  std::vector<Part> parts;
  parts.reserve(shares.size());
  const Rational scaleFraction(scale);
  Decimal floors;
  for (const auto& [key, share] : shares) {
    const Rational scaled = share * scaleFraction;
    Decimal units = scaled.truncated(0);
    if (Rational(units) > scaled) units -= 1;
    floors += units;
    parts.push_back({&key, units, scaled - Rational(units)});
  }

  const Decimal leftover = target - floors;
  if (leftover.isNegative() || leftover > Decimal(static_cast<std::int64_t>(parts.size()))) {
    throw SplitStateError("allocation invariant broken: \u03a3exact must equal the target total");
  }
  std::vector<std::size_t> order(parts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&parts](std::size_t a, std::size_t b) {
    const auto byRemainder = parts[b].remainder <=> parts[a].remainder;
    if (byRemainder != 0) return byRemainder < 0;
    return *parts[a].key < *parts[b].key;
  });
  const auto extra = static_cast<std::size_t>(*leftover.toInt64());
  for (std::size_t i = 0; i < extra; ++i) parts[order[i]].units += 1;

  const Decimal unit = Decimal::fromUnscaled(1, minorUnitDigits);
  InsertionOrderedMap<Decimal> result;
  result.reserve(parts.size());
  for (const Part& part : parts) result.set(*part.key, part.units * unit);
  return result;
}

}  // namespace pv
