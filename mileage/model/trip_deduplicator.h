// Finds the automatically recorded trips that record the same drive as a
// better one: overlapping in time, of nearly the same distance, with starts
// and ends close together. Trips entered by hand are never duplicates. Pure;
// any thread.
#pragma once

#include <QString>

#include <map>
#include <vector>

#include "mileage/model/mileage_values.h"

namespace pv::mileage {

class TripDeduplicator {
 public:
  double minOverlapRatio = 0.8;     // of the shorter trip's duration
  double maxDistanceRatio = 0.15;   // of the larger distance
  double maxEndpointMeters = 300.0; // between the starts, and between the ends

  // Each duplicate's uid to the uid of the trip kept in its place. Of two
  // duplicates the one with the higher confidence is kept, then the one
  // with more points, then the smaller uid; one kept trip may absorb
  // several. Only trips that overlap in time are compared: a sweep over the
  // trips in start order finds them.
  [[nodiscard]] std::map<QString, QString> dedupe(const std::vector<Trip>& trips) const;

  // Whether `b` duplicates the better-ranked `a`.
  [[nodiscard]] bool isDuplicatePair(const Trip& a, const Trip& b) const;
};

// Whether `a` ranks before `b` as the trip to keep: higher confidence (a
// confidence that is not a number ranks last), then more points, then the
// smaller uid.
[[nodiscard]] bool ranksBefore(const Trip& a, const Trip& b);

}  // namespace pv::mileage
