#include "mileage/model/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pv::mileage {

namespace {
constexpr double kInitialZoom = 13.0;
constexpr double kTile = 256.0;
}  // namespace

QPointF mercatorUnit(const GeoPoint& point) {
  const double lat = std::clamp(point.lat, -kMaxMercatorLatitude, kMaxMercatorLatitude);
  const double phi = lat * std::numbers::pi / 180.0;
  const double x = (point.lng + 180.0) / 360.0;
  const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0;
  return {x, y};
}

GeoPoint mercatorPoint(const QPointF& unit) {
  const double lng = unit.x() * 360.0 - 180.0;
  const double n = std::numbers::pi * (1.0 - 2.0 * unit.y());
  const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
  return {lat, lng};
}

double mercatorWorldSize(double zoom) { return kTile * std::exp2(zoom); }

QPointF worldPixel(const GeoPoint& point, double zoom) { return mercatorUnit(point) * mercatorWorldSize(zoom); }

MapCamera initialMapCamera(const DesktopTripMapRenderPlan& plan, const QSizeF& viewport, double margin) {
  if (!plan.fitBounds) return {plan.center, kInitialZoom};
  const QPointF sw = mercatorUnit(plan.fitBounds->southWest);
  const QPointF ne = mercatorUnit(plan.fitBounds->northEast);
  const double spanX = std::abs(ne.x() - sw.x());
  const double spanY = std::abs(ne.y() - sw.y());
  const double width = std::max(1.0, viewport.width() - 2 * margin);
  const double height = std::max(1.0, viewport.height() - 2 * margin);
  double zoom = kMaxMapZoom;
  // A span the clamp made flat limits nothing.
  if (spanX > 0) zoom = std::min(zoom, std::log2(width / (spanX * kTile)));
  if (spanY > 0) zoom = std::min(zoom, std::log2(height / (spanY * kTile)));
  zoom = std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
  const QPointF middle = (sw + ne) / 2.0;
  return {mercatorPoint(middle), zoom};
}

QPointF viewPixel(const GeoPoint& point, const MapCamera& camera, const QSizeF& viewport) {
  const QPointF centre = worldPixel(camera.center, camera.zoom);
  return worldPixel(point, camera.zoom) - centre + QPointF(viewport.width() / 2, viewport.height() / 2);
}

}  // namespace pv::mileage
