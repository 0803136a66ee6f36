#include "mileage/model/trip_deduplicator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "mileage/model/haversine.h"

namespace pv::mileage {

namespace {

// Whole milliseconds; wide enough that no difference of two moments wraps.
__extension__ using Millis = __int128;

struct Candidate {
  const Trip* trip = nullptr;
  Millis start = 0;
  Millis end = 0;
  double distance = 0.0;
};

Candidate candidateOf(const Trip& trip) {
  return {&trip, trip.startTime.toMSecsSinceEpoch(), trip.endTime.toMSecsSinceEpoch(),
          trip.distanceMeters.toDouble()};
}

bool endpointsClose(const std::optional<GeoPoint>& a, const std::optional<GeoPoint>& b, double maxMeters) {
  if (!a.has_value() || !b.has_value()) return true;
  const double meters = haversineMeters(a->lat, a->lng, b->lat, b->lng);
  return !std::isnan(meters) && meters <= maxMeters;
}

bool duplicatePair(const TripDeduplicator& rules, const Candidate& a, const Candidate& b) {
  const Millis overlap = std::min(a.end, b.end) - std::max(a.start, b.start);
  if (overlap <= 0) return false;
  const Millis durationA = a.end - a.start;
  const Millis durationB = b.end - b.start;
  const Millis shorter = durationA < durationB ? durationA : durationB;
  if (shorter <= 0) return false;
  if (static_cast<double>(overlap) / static_cast<double>(shorter) < rules.minOverlapRatio) return false;
  const double larger = std::max(a.distance, b.distance);
  // A ratio that is no number (infinite distances) fails as well.
  if (larger > 0 && !(std::abs(a.distance - b.distance) / larger <= rules.maxDistanceRatio)) return false;
  return endpointsClose(a.trip->startPoint, b.trip->startPoint, rules.maxEndpointMeters) &&
         endpointsClose(a.trip->endPoint, b.trip->endPoint, rules.maxEndpointMeters);
}

}  // namespace

bool ranksBefore(const Trip& a, const Trip& b) {
  const bool aNumber = !std::isnan(a.confidence);
  const bool bNumber = !std::isnan(b.confidence);
  if (aNumber != bNumber) return aNumber;
  if (aNumber && a.confidence != b.confidence) return a.confidence > b.confidence;
  if (a.pointCount != b.pointCount) return a.pointCount > b.pointCount;
  return a.uid < b.uid;
}

bool TripDeduplicator::isDuplicatePair(const Trip& a, const Trip& b) const {
  if (!a.startTime.isValid() || !a.endTime.isValid() || !b.startTime.isValid() || !b.endTime.isValid()) return false;
  return duplicatePair(*this, candidateOf(a), candidateOf(b));
}

std::map<QString, QString> TripDeduplicator::dedupe(const std::vector<Trip>& trips) const {
  // A trip of no positive duration overlaps nothing by a share of its own
  // length, so it can neither be nor absorb a duplicate: it is left out.
  std::vector<Candidate> candidates;
  for (const Trip& trip : trips) {
    if (!trip.autoDetected || trip.deletedAt.has_value()) continue;
    if (!trip.startTime.isValid() || !trip.endTime.isValid()) continue;
    Candidate candidate = candidateOf(trip);
    if (candidate.end > candidate.start) candidates.push_back(candidate);
  }
  std::map<QString, QString> duplicates;
  if (candidates.size() < 2) return duplicates;

  // Rank by what decides the keeper; rank[i] is the place of candidate i.
  std::vector<std::size_t> ranked(candidates.size());
  std::iota(ranked.begin(), ranked.end(), std::size_t{0});
  std::sort(ranked.begin(), ranked.end(),
            [&](std::size_t x, std::size_t y) { return ranksBefore(*candidates[x].trip, *candidates[y].trip); });
  std::vector<std::size_t> rank(candidates.size());
  for (std::size_t place = 0; place < ranked.size(); ++place) rank[ranked[place]] = place;

  // Only trips that overlap in time can be duplicates: sweep in start order
  // and give each trip the later-ranked trips it overlaps.
  std::vector<std::size_t> byStart(candidates.size());
  std::iota(byStart.begin(), byStart.end(), std::size_t{0});
  std::sort(byStart.begin(), byStart.end(),
            [&](std::size_t x, std::size_t y) { return candidates[x].start < candidates[y].start; });
  std::vector<std::vector<std::size_t>> laterOverlapping(candidates.size());
  for (std::size_t at = 0; at < byStart.size(); ++at) {
    const std::size_t i = byStart[at];
    for (std::size_t next = at + 1; next < byStart.size(); ++next) {
      const std::size_t j = byStart[next];
      if (candidates[j].start >= candidates[i].end) break;
      if (rank[i] < rank[j]) {
        laterOverlapping[i].push_back(j);
      } else {
        laterOverlapping[j].push_back(i);
      }
    }
  }

  // The ranked walk over those pairs: each keeper absorbs every later trip
  // not yet absorbed that duplicates it. A keeper's pairs are independent of
  // one another, so their order does not matter.
  std::vector<bool> absorbed(candidates.size(), false);
  for (const std::size_t keeper : ranked) {
    if (absorbed[keeper]) continue;
    for (const std::size_t other : laterOverlapping[keeper]) {
      if (absorbed[other]) continue;
      if (duplicatePair(*this, candidates[keeper], candidates[other])) {
        absorbed[other] = true;
        duplicates.emplace(candidates[other].trip->uid, candidates[keeper].trip->uid);
      }
    }
  }
  return duplicates;
}

}  // namespace pv::mileage
