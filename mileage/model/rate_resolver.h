// Which mileage rate applies to a trip, the trip's distance in the rate's
// unit and its deduction, all exact. Stateless; any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "mileage/model/mileage_values.h"

namespace pv::mileage {

class RateResolver {
 public:
  // Of the live rates of exactly that jurisdiction and of the category
  // "business" (no trimming, case counts) whose effective day's local
  // midnight is at or before `start`: the one of the latest day, the first
  // in list order among those of one day. None when no rate applies.
  [[nodiscard]] std::optional<MileageRate> resolve(const std::vector<MileageRate>& rates, const QDateTime& start,
                                                   const QString& jurisdiction) const;

  // The metres in miles or kilometres: exact when the quotient terminates,
  // else cut toward zero to 6 places.
  [[nodiscard]] Decimal distanceInUnit(const Decimal& meters, DistanceUnit unit) const;

  // The trip's distance in the rate's unit times the rate, never rounded.
  [[nodiscard]] Decimal deduction(const Trip& trip, const MileageRate& rate) const;
};

// The one shared instance.
inline constexpr RateResolver rateResolver{};

}  // namespace pv::mileage
