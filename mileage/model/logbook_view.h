// The logbook: the trips with the duplicates of automatically recorded
// drives taken out, which is what the reports count. Pure; any thread.
#pragma once

#include <vector>

#include "mileage/model/mileage_values.h"

namespace pv::mileage {

struct LogbookView {
  std::vector<Trip> trips;  // in input order
  friend bool operator==(const LogbookView&, const LogbookView&) = default;
};

// Every trip that TripDeduplicator (default thresholds) does not find to
// duplicate another.
[[nodiscard]] LogbookView buildLogbookView(const std::vector<Trip>& trips);

}  // namespace pv::mileage
