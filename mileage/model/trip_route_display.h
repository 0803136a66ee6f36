// What a trip's map shows: its recorded route, its two end points, or
// nothing; and the plan the map view draws from that. A malformed route
// text is ignored here, so it never reaches the user. Pure; any thread.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "mileage/model/mileage_values.h"
#include "mileage/model/route_bounds.h"

namespace pv::mileage {

struct TripRouteDisplay {
  TripRouteDisplayKind kind = TripRouteDisplayKind::none;
  // None: empty; end points only: start and end; route: every decoded point.
  std::vector<GeoPoint> points{};
  friend bool operator==(const TripRouteDisplay&, const TripRouteDisplay&) = default;
};

// The route when its text decodes to two points or more, else both end
// points when the trip has them, else none.
[[nodiscard]] TripRouteDisplay resolveTripRouteDisplay(const Trip& trip);

struct MapCorners {
  GeoPoint southWest{};
  GeoPoint northEast{};
  friend bool operator==(const MapCorners&, const MapCorners&) = default;
};

struct DesktopTripMapRenderPlan {
  GeoPoint center{};                   // the middle of the points' bounds
  std::array<GeoPoint, 2> markers{};   // the first and the last point
  std::vector<GeoPoint> routePoints{};  // a route's points; empty for end points only
  std::optional<MapCorners> fitBounds{};  // none when every point is at one place
  friend bool operator==(const DesktopTripMapRenderPlan&, const DesktopTripMapRenderPlan&) = default;
};

// None for a display of nothing.
[[nodiscard]] std::optional<DesktopTripMapRenderPlan> buildDesktopTripMapRenderPlan(const TripRouteDisplay& display);

}  // namespace pv::mileage
