// The box around a list of points. Pure; any thread.
#pragma once

#include <optional>
#include <span>

#include "mileage/model/mileage_values.h"

namespace pv::mileage {

struct GeoBounds {
  double minLat = 0.0;
  double minLng = 0.0;
  double maxLat = 0.0;
  double maxLng = 0.0;
  friend bool operator==(const GeoBounds&, const GeoBounds&) = default;
};

// From the first point, widened by every further one; a value that is not a
// number widens nothing. None for no points.
[[nodiscard]] std::optional<GeoBounds> computeRouteBounds(std::span<const GeoPoint> points);

}  // namespace pv::mileage
