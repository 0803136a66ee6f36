#include "mileage/model/route_bounds.h"

namespace pv::mileage {

std::optional<GeoBounds> computeRouteBounds(std::span<const GeoPoint> points) {
  if (points.empty()) return std::nullopt;
  GeoBounds bounds{points.front().lat, points.front().lng, points.front().lat, points.front().lng};
  for (const GeoPoint& point : points.subspan(1)) {
    // Comparisons with NaN are false, so it never takes a place.
    if (point.lat < bounds.minLat) bounds.minLat = point.lat;
    if (point.lat > bounds.maxLat) bounds.maxLat = point.lat;
    if (point.lng < bounds.minLng) bounds.minLng = point.lng;
    if (point.lng > bounds.maxLng) bounds.maxLng = point.lng;
  }
  return bounds;
}

}  // namespace pv::mileage
