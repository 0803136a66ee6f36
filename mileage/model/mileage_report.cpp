#include "mileage/model/mileage_report.h"

#include <algorithm>
#include <set>

#include "mileage/model/rate_resolver.h"

namespace pv::mileage {

std::vector<QString> rateJurisdictions(const std::vector<MileageRate>& rates) {
  std::set<QString> distinct;
  for (const MileageRate& rate : rates) distinct.insert(rate.jurisdiction);
  return {distinct.begin(), distinct.end()};
}

JurisdictionRates::JurisdictionRates(const std::vector<MileageRate>& rates, const QString& jurisdiction) {
  for (const MileageRate& rate : rates) {
    if (rate.deletedAt.has_value() || rate.jurisdiction != jurisdiction) continue;
    if (rate.category != u"business" || !rate.effectiveFrom.isValid()) continue;
    const QDateTime from = rate.effectiveFrom.startOfDay();
    if (!from.isValid()) continue;
    byDay_.emplace_back(from.toMSecsSinceEpoch(), rate);
  }
  std::stable_sort(byDay_.begin(), byDay_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const MileageRate* JurisdictionRates::resolve(const QDateTime& start) const {
  if (!start.isValid() || byDay_.empty()) return nullptr;
  const qint64 at = start.toMSecsSinceEpoch();
  const auto after = std::upper_bound(byDay_.begin(), byDay_.end(), at,
                                      [](qint64 moment, const auto& entry) { return moment < entry.first; });
  if (after == byDay_.begin()) return nullptr;
  const qint64 day = std::prev(after)->first;
  const auto first = std::lower_bound(byDay_.begin(), after, day,
                                      [](const auto& entry, qint64 moment) { return entry.first < moment; });
  return &first->second;
}

std::optional<Decimal> JurisdictionRates::deduction(const Trip& trip) const {
  const MileageRate* rate = resolve(trip.startTime);
  if (rate == nullptr) return std::nullopt;
  return rateResolver.deduction(trip, *rate);
}

QDate tripDay(const Trip& trip) { return trip.startTime.toLocalTime().date(); }

DateRange tripPeriodRange(PeriodType type, QDate today, const std::vector<Trip>& trips, int fiscalMonth,
                          int fiscalDay) {
  PeriodContext context{.fiscalMonth = fiscalMonth, .fiscalDay = fiscalDay};
  std::optional<QDateTime> earliest;
  std::optional<QDateTime> latest;
  for (const Trip& trip : trips) {
    if (!trip.startTime.isValid()) continue;
    if (!earliest || trip.startTime < *earliest) earliest = trip.startTime;
    if (!latest || trip.startTime > *latest) latest = trip.startTime;
  }
  if (earliest) context.firstTxDate = earliest->toLocalTime().date();
  if (latest) context.lastTxDate = latest->toLocalTime().date();
  return Period(type).resolve(today, context);
}

std::vector<Trip> tripsInRange(const std::vector<Trip>& trips, const DateRange& range) {
  std::vector<Trip> within;
  for (const Trip& trip : trips) {
    if (trip.startTime.isValid() && range.contains(tripDay(trip))) within.push_back(trip);
  }
  return within;
}

ClassificationTotals classificationTotals(const std::vector<Trip>& trips, TripClassification classification,
                                          const JurisdictionRates* rates) {
  ClassificationTotals totals;
  Decimal deduction;
  bool matched = false;
  for (const Trip& trip : trips) {
    if (trip.classification != classification) continue;
    ++totals.trips;
    totals.meters = totals.meters + trip.distanceMeters;
    if (rates == nullptr) continue;
    if (const std::optional<Decimal> value = rates->deduction(trip)) {
      deduction = deduction + *value;
      matched = true;
    } else {
      ++totals.unmatched;
    }
  }
  if (matched) totals.deduction = deduction;
  return totals;
}

}  // namespace pv::mileage
