#include "mileage/model/trip_route_display.h"

#include "mileage/model/polyline_codec.h"

namespace pv::mileage {

TripRouteDisplay resolveTripRouteDisplay(const Trip& trip) {
  if (trip.routePolyline && !trip.routePolyline->isEmpty()) {
    try {
      std::vector<GeoPoint> points = decodePolyline(*trip.routePolyline);
      if (points.size() >= 2) return {TripRouteDisplayKind::route, std::move(points)};
    } catch (const PolylineFormatError&) {
      // Not a route: the end points stand in.
    }
  }
  if (trip.startPoint && trip.endPoint) {
    return {TripRouteDisplayKind::endpointsOnly, {*trip.startPoint, *trip.endPoint}};
  }
  return {};
}

std::optional<DesktopTripMapRenderPlan> buildDesktopTripMapRenderPlan(const TripRouteDisplay& display) {
  if (display.kind == TripRouteDisplayKind::none) return std::nullopt;
  const std::optional<GeoBounds> bounds = computeRouteBounds(display.points);
  if (!bounds) return std::nullopt;
  DesktopTripMapRenderPlan plan;
  plan.center = GeoPoint{(bounds->minLat + bounds->maxLat) / 2, (bounds->minLng + bounds->maxLng) / 2};
  plan.markers = {display.points.front(), display.points.back()};
  if (display.kind == TripRouteDisplayKind::route) plan.routePoints = display.points;
  if (bounds->minLat != bounds->maxLat || bounds->minLng != bounds->maxLng) {
    plan.fitBounds = MapCorners{{bounds->minLat, bounds->minLng}, {bounds->maxLat, bounds->maxLng}};
  }
  return plan;
}

}  // namespace pv::mileage
