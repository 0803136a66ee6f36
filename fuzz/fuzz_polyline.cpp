// Trip routes: any text either decodes to points or is refused with a
// PolylineFormatError, never anything else; a decoded text keeps within the
// bounds; a trip carrying the text always gets a display, end points when the
// route is refused, and a plan whose camera is a finite place at a zoom the
// map draws. The header bytes are not used (byte 2's UTF-16 flag excepted).
#include <QSizeF>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mileage/model/polyline_codec.h"
#include "mileage/model/trip_route_display.h"
#include "mileage/model/web_mercator.h"

namespace {

using pv::fuzz::check;
using namespace pv::mileage;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    bool decoded = false;
    try {
      const std::vector<GeoPoint> points = decodePolyline(in.text);
      decoded = true;
      check(points.size() <= kMaxPolylinePoints, "more points than the bound", in.text);
      check(points.size() * 2 <= static_cast<std::size_t>(in.text.size()), "a point from less than two characters",
            in.text);
      for (const GeoPoint& point : points) {
        check(std::isfinite(point.lat) && std::isfinite(point.lng), "a point that is no number", in.text);
      }
    } catch (const PolylineFormatError&) {
      check(!in.text.isEmpty(), "the empty text refused", in.text);
    }

    Trip trip;
    trip.routePolyline = in.text;
    trip.startPoint = GeoPoint{51.5, -0.1};
    trip.endPoint = GeoPoint{51.6, -0.2};
    const TripRouteDisplay display = resolveTripRouteDisplay(trip);
    check(display.kind != TripRouteDisplayKind::none, "a trip with both end points shows nothing", in.text);
    if (!decoded) check(display.kind == TripRouteDisplayKind::endpointsOnly, "a refused text shown", in.text);
    const auto plan = buildDesktopTripMapRenderPlan(display);
    check(plan.has_value(), "no plan for a display", in.text);
    const MapCamera camera = initialMapCamera(*plan, QSizeF(420, 180));
    check(std::isfinite(camera.center.lat) && std::isfinite(camera.center.lng), "a camera at no place", in.text);
    check(camera.zoom >= kMinMapZoom && camera.zoom <= kMaxMapZoom, "a zoom outside the map's", in.text);
  });
  return 0;
}
