// The great-circle distance between two points on a sphere of the Earth's
// mean radius. Pure; any thread.
#pragma once

namespace pv::mileage {

// Metres between (lat1, lng1) and (lat2, lng2), in degrees. Not a number
// when an input is not.
[[nodiscard]] double haversineMeters(double lat1, double lng1, double lat2, double lng2);

}  // namespace pv::mileage
