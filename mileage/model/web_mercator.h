// The map's projection (Web Mercator, EPSG:3857) and its camera: where a
// point lies in the world's pixels at a zoom, and the camera that shows a
// box of points inside a view. The world is 256 pixels square at zoom 0.
// Pure; any thread.
#pragma once

#include <QPointF>
#include <QSizeF>

#include "mileage/model/mileage_values.h"
#include "mileage/model/trip_route_display.h"

namespace pv::mileage {

// The projection's limit: the latitude at which the world is square.
inline constexpr double kMaxMercatorLatitude = 85.05112877980659;
inline constexpr double kMinMapZoom = 0.0;
inline constexpr double kMaxMapZoom = 19.0;

// x and y from 0 to 1 across the world, y growing southwards; the latitude
// is clamped to the projection's limit, the longitude is not wrapped.
[[nodiscard]] QPointF mercatorUnit(const GeoPoint& point);
// The inverse of mercatorUnit.
[[nodiscard]] GeoPoint mercatorPoint(const QPointF& unit);
// 256 × 2^zoom.
[[nodiscard]] double mercatorWorldSize(double zoom);
// The point in world pixels at `zoom`.
[[nodiscard]] QPointF worldPixel(const GeoPoint& point, double zoom);

struct MapCamera {
  GeoPoint center{};
  double zoom = 13.0;
  friend bool operator==(const MapCamera&, const MapCamera&) = default;
};

// The camera a plan opens with in a view of `viewport`: the plan's fit
// bounds shown whole inside `margin` pixels on every side, at the largest
// zoom (at most the maximum) that does so; at zoom 13 on the centre when the
// plan has none.
[[nodiscard]] MapCamera initialMapCamera(const DesktopTripMapRenderPlan& plan, const QSizeF& viewport,
                                         double margin = 40.0);

// Where `point` is drawn in a view of `viewport` under `camera`.
[[nodiscard]] QPointF viewPixel(const GeoPoint& point, const MapCamera& camera, const QSizeF& viewport);

}  // namespace pv::mileage
