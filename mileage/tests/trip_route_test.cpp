#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>

#include "mileage/model/polyline_codec.h"
#include "mileage/model/route_bounds.h"
#include "mileage/model/trip_route_display.h"
#include "mileage/model/web_mercator.h"

namespace pv::mileage {
namespace {

// The example published with the format.
const QString kExample = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
const std::vector<GeoPoint> kExamplePoints{{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};

void expectNear(const std::vector<GeoPoint>& got, const std::vector<GeoPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].lat, want[i].lat, 1e-9) << i;
    EXPECT_NEAR(got[i].lng, want[i].lng, 1e-9) << i;
  }
}

QString decodeError(const QString& text) {
  try {
    (void)decodePolyline(text);
  } catch (const PolylineFormatError& error) {
    return QString::fromUtf8(error.what());
  }
  return QStringLiteral("no error");
}

TEST(PolylineCodec, DecodesThePublishedExampleAddingEachPairToTheSums) {
  expectNear(decodePolyline(kExample), kExamplePoints);
  EXPECT_TRUE(decodePolyline(QString()).empty());
  expectNear(decodePolyline(QStringLiteral("??")), {{0, 0}});
  // A value of more chunks than 64 bits hold: the extra chunks add nothing.
  EXPECT_EQ(decodePolyline(QString(20, u'~') + QStringLiteral("??")).size(), 1U);
}

TEST(PolylineCodec, RefusesCutTextsAndTextsOverItsBounds) {
  const struct {
    const char* name;
    QString text;
    const char* error;
  } cases[] = {
      {"last character missing", kExample.chopped(1), "truncated polyline at index 26"},
      {"latitude without longitude", QStringLiteral("_p~iF"), "truncated polyline at index 5"},
      {"continuation at the end", QStringLiteral("??_"), "truncated polyline at index 3"},
      {"too many points", QString(2 * (kMaxPolylinePoints + 1), u'?'), "polyline of more than 100000 points"},
      {"too long", QString(kMaxPolylineLength + 2, u'?'), "polyline longer than 1048576 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeError(c.text), QString::fromUtf8(c.error));
  }
  EXPECT_EQ(decodePolyline(QString(2 * kMaxPolylinePoints, u'?')).size(), kMaxPolylinePoints) << "the bound itself";
}

TEST(RouteBounds, WidenFromTheFirstPointAndIgnoreValuesThatAreNoNumber) {
  EXPECT_EQ(computeRouteBounds({}), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<GeoPoint> points{{1, 5}, {-2, 7}, {nan, -3}, {4, nan}};
  EXPECT_EQ(computeRouteBounds(points), (GeoBounds{-2, -3, 4, 7}));
  const std::vector<GeoPoint> one{{10, 20}};
  EXPECT_EQ(computeRouteBounds(one), (GeoBounds{10, 20, 10, 20}));
}

Trip tripWith(std::optional<QString> polyline, std::optional<GeoPoint> start, std::optional<GeoPoint> end) {
  Trip trip;
  trip.routePolyline = std::move(polyline);
  trip.startPoint = start;
  trip.endPoint = end;
  return trip;
}

TEST(TripRouteDisplay, ShowsTheRouteElseTheEndPointsElseNothing) {
  const GeoPoint a{51.5, -0.1};
  const GeoPoint b{51.6, -0.2};
  using K = TripRouteDisplayKind;
  const struct {
    const char* name;
    Trip trip;
    K kind;
    std::size_t points;
  } cases[] = {
      {"route", tripWith(kExample, a, b), K::route, 3},
      {"route without end points", tripWith(kExample, std::nullopt, std::nullopt), K::route, 3},
      {"empty text", tripWith(QString(), a, b), K::endpointsOnly, 2},
      {"cut text", tripWith(kExample.chopped(1), a, b), K::endpointsOnly, 2},
      {"one point", tripWith(QStringLiteral("_p~iF~ps|U"), a, b), K::endpointsOnly, 2},
      {"start only", tripWith(std::nullopt, a, std::nullopt), K::none, 0},
      {"cut text, start only", tripWith(kExample.chopped(1), a, std::nullopt), K::none, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TripRouteDisplay display = resolveTripRouteDisplay(c.trip);
    EXPECT_EQ(display.kind, c.kind);
    EXPECT_EQ(display.points.size(), c.points);
  }
  EXPECT_EQ(resolveTripRouteDisplay(tripWith(QString(), a, b)).points, (std::vector<GeoPoint>{a, b}));
}

TEST(TripMapRenderPlan, CentresOnTheBoundsAndFitsUnlessAllIsOnePlace) {
  EXPECT_EQ(buildDesktopTripMapRenderPlan({}), std::nullopt);

  const auto route = buildDesktopTripMapRenderPlan({TripRouteDisplayKind::route, kExamplePoints});
  ASSERT_TRUE(route);
  EXPECT_NEAR(route->center.lat, (38.5 + 43.252) / 2, 1e-12);
  EXPECT_NEAR(route->center.lng, (-126.453 - 120.2) / 2, 1e-12);
  EXPECT_EQ(route->markers[0], kExamplePoints.front());
  EXPECT_EQ(route->markers[1], kExamplePoints.back());
  EXPECT_EQ(route->routePoints, kExamplePoints);
  EXPECT_EQ(route->fitBounds, (MapCorners{{38.5, -126.453}, {43.252, -120.2}}));

  const GeoPoint here{48.2, 16.37};
  const auto onePlace = buildDesktopTripMapRenderPlan({TripRouteDisplayKind::endpointsOnly, {here, here}});
  ASSERT_TRUE(onePlace);
  EXPECT_EQ(onePlace->center, here);
  EXPECT_EQ(onePlace->markers[0], here);
  EXPECT_EQ(onePlace->markers[1], here);
  EXPECT_TRUE(onePlace->routePoints.empty());
  EXPECT_EQ(onePlace->fitBounds, std::nullopt);

  const auto level = buildDesktopTripMapRenderPlan({TripRouteDisplayKind::route, {{10, 1}, {10, 2}, {10, 3}}});
  ASSERT_TRUE(level);
  EXPECT_TRUE(level->fitBounds) << "one latitude, but the longitudes differ";
}

TEST(WebMercator, ProjectsWithTheLatitudeClamped) {
  const struct {
    GeoPoint point;
    double x;
    double y;
  } cases[] = {
      {{0, 0}, 0.5, 0.5},
      {{0, -180}, 0.0, 0.5},
      {{0, 180}, 1.0, 0.5},
      {{kMaxMercatorLatitude, 0}, 0.5, 0.0},
      {{90, 0}, 0.5, 0.0},
      {{-90, 90}, 0.75, 1.0},
      {{45, 0}, 0.5, 0.359725},
      {{51.5, -0.1}, 0.499722, 0.332559},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.lat << ", " << c.point.lng);
    const QPointF unit = mercatorUnit(c.point);
    EXPECT_NEAR(unit.x(), c.x, 1e-6);
    EXPECT_NEAR(unit.y(), c.y, 1e-6);
    const GeoPoint back = mercatorPoint(unit);
    EXPECT_NEAR(back.lat, std::clamp(c.point.lat, -kMaxMercatorLatitude, kMaxMercatorLatitude), 1e-9);
    EXPECT_NEAR(back.lng, c.point.lng, 1e-9);
  }
  EXPECT_EQ(mercatorWorldSize(0), 256.0);
  EXPECT_EQ(worldPixel({0, 0}, 2), QPointF(512, 512));
}

TEST(WebMercator, TheFirstCameraFitsTheBoundsInsideTheMarginOrStandsAtZoom13) {
  const QSizeF view(420, 180);
  const struct {
    const char* name;
    std::vector<GeoPoint> points;
  } cases[] = {
      {"published example", kExamplePoints},
      {"one latitude", {{10, 1}, {10, 1.02}}},
      {"one longitude", {{10, 1}, {10.3, 1}}},
      {"across the pole limit", {{80, 0}, {89.9, 0.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = buildDesktopTripMapRenderPlan({TripRouteDisplayKind::route, c.points});
    ASSERT_TRUE(plan && plan->fitBounds);
    const MapCamera camera = initialMapCamera(*plan, view);
    const QPointF sw = viewPixel(plan->fitBounds->southWest, camera, view);
    const QPointF ne = viewPixel(plan->fitBounds->northEast, camera, view);
    for (const QPointF& corner : {sw, ne}) {
      EXPECT_GE(corner.x(), 40 - 1e-6);
      EXPECT_LE(corner.x(), view.width() - 40 + 1e-6);
      EXPECT_GE(corner.y(), 40 - 1e-6);
      EXPECT_LE(corner.y(), view.height() - 40 + 1e-6);
    }
    // The tighter side touches the margin.
    const bool wide = std::abs(ne.x() - sw.x()) >= view.width() - 80 - 1e-6;
    const bool tall = std::abs(ne.y() - sw.y()) >= view.height() - 80 - 1e-6;
    EXPECT_TRUE(wide || tall || camera.zoom == kMaxMapZoom);
  }
  const GeoPoint here{48.2, 16.37};
  const auto onePlace = buildDesktopTripMapRenderPlan({TripRouteDisplayKind::endpointsOnly, {here, here}});
  ASSERT_TRUE(onePlace);
  EXPECT_EQ(initialMapCamera(*onePlace, view), (MapCamera{here, 13.0}));
  EXPECT_EQ(viewPixel(here, MapCamera{here, 13.0}, view), QPointF(210, 90));
}

}  // namespace
}  // namespace pv::mileage
