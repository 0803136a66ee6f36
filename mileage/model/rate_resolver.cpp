#include "mileage/model/rate_resolver.h"

#include <QTime>

#include "core/rational.h"

namespace pv::mileage {

std::optional<MileageRate> RateResolver::resolve(const std::vector<MileageRate>& rates, const QDateTime& start,
                                                 const QString& jurisdiction) const {
  if (!start.isValid()) return std::nullopt;
  const MileageRate* best = nullptr;
  QDateTime bestFrom;
  for (const MileageRate& rate : rates) {
    if (rate.deletedAt.has_value() || rate.jurisdiction != jurisdiction) continue;
    if (rate.category != u"business" || !rate.effectiveFrom.isValid()) continue;
    const QDateTime from = rate.effectiveFrom.startOfDay();
    if (!from.isValid() || from > start) continue;
    if (best == nullptr || from > bestFrom) {
      best = &rate;
      bestFrom = from;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

Decimal RateResolver::distanceInUnit(const Decimal& meters, DistanceUnit unit) const {
  const Decimal metersPerUnit =
      unit == DistanceUnit::kilometers ? Decimal(1000) : Decimal::fromUnscaled(1609344, 3);
  return (meters / metersPerUnit).toDecimal(6);
}

Decimal RateResolver::deduction(const Trip& trip, const MileageRate& rate) const {
  return distanceInUnit(trip.distanceMeters, rate.unit) * rate.ratePerUnit;
}

}  // namespace pv::mileage
