// A trip's route on a small map: the recorded line between a green start pin
// and a red end pin, or the two end points alone. The map is drawn on a grey
// canvas of its own; no tiles are fetched, so nothing leaves the machine and
// no attribution is due. The card takes no room when the trip has nothing to
// show. UI thread only.
#pragma once

#include <QWidget>

#include <optional>

#include "mileage/model/trip_route_display.h"
#include "mileage/model/web_mercator.h"

namespace pv::mileage {

// The canvas: points projected by Web Mercator, the first camera fitting the
// plan's bounds inside 40 pixels (zoom 13 on the centre without them); a
// drag pans, the wheel zooms.
class DesktopMapView final : public QWidget {
 public:
  static constexpr QRgb kBackground = 0xFFE0E0E0;
  static constexpr QRgb kRouteColour = 0xFF1A73E8;
  static constexpr QRgb kStartColour = 0xFF2E7D32;
  static constexpr QRgb kEndColour = 0xFFD32F2F;
  static constexpr int kPinSize = 24;

  explicit DesktopMapView(DesktopTripMapRenderPlan plan, QWidget* parent = nullptr);

  [[nodiscard]] const DesktopTripMapRenderPlan& plan() const noexcept { return plan_; }
  // The camera now; the first one until the user moves the map.
  [[nodiscard]] MapCamera camera() const;
  // Where a point falls in the widget.
  [[nodiscard]] QPointF pixelOf(const GeoPoint& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  DesktopTripMapRenderPlan plan_;
  std::optional<MapCamera> moved_;  // set once the user pans or zooms
  std::optional<QPointF> dragFrom_;
};

class TripRouteMapCard final : public QWidget {
 public:
  explicit TripRouteMapCard(const Trip& trip, QWidget* parent = nullptr);

  // None when the trip has nothing to show.
  [[nodiscard]] DesktopMapView* view() const noexcept { return view_; }

 private:
  DesktopMapView* view_ = nullptr;
};

}  // namespace pv::mileage
