#include "mileage/model/haversine.h"

#include <cmath>
#include <numbers>

namespace pv::mileage {

double haversineMeters(double lat1, double lng1, double lat2, double lng2) {
  constexpr double radians = std::numbers::pi / 180.0;
  const double phi1 = lat1 * radians;
  const double phi2 = lat2 * radians;
  const double halfLat = std::sin((phi2 - phi1) / 2.0);
  const double halfLng = std::sin((lng2 - lng1) * radians / 2.0);
  const double h = halfLat * halfLat + std::cos(phi1) * std::cos(phi2) * halfLng * halfLng;
  // Rounding can lift h a hair above 1 for antipodal points.
  const double s = std::min(std::sqrt(h), 1.0);
  return std::asin(s) * 12'742'000.0;
}

}  // namespace pv::mileage
