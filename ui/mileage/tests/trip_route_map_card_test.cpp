#include "ui/mileage/trip_route_map_card.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>

#include "ui/foundation/tests/screenshots.h"
#include "ui/mileage/tests/mileage_fixture.h"

namespace pv::mileage {
namespace {

// Two points of the published example, a straight line between them.
const QString kTwoPoints = QStringLiteral("_p~iF~ps|U_ulLnnqC");
const GeoPoint kFirst{38.5, -120.2};
const GeoPoint kLast{40.7, -120.95};

Trip routed(std::optional<QString> polyline, std::optional<GeoPoint> start, std::optional<GeoPoint> end) {
  Trip trip;
  trip.routePolyline = std::move(polyline);
  trip.startPoint = start;
  trip.endPoint = end;
  return trip;
}

bool near(QRgb pixel, QRgb colour) {
  return std::abs(qRed(pixel) - qRed(colour)) < 24 && std::abs(qGreen(pixel) - qGreen(colour)) < 24 &&
         std::abs(qBlue(pixel) - qBlue(colour)) < 24;
}

class TripRouteMapCardTest : public testsupport::MileageFixture {
 protected:
  TripRouteMapCard* card(const Trip& trip) {
    auto* made = show(new TripRouteMapCard(trip), 420, 260);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return made;
  }
};

TEST_F(TripRouteMapCardTest, ShowsTheRouteTheEndPointsOrNothing) {
  const struct {
    const char* name;
    Trip trip;
    bool map;
    bool caption;
    std::size_t line;
  } cases[] = {
      {"route", routed(kTwoPoints, kFirst, kLast), true, true, 2},
      {"end points only", routed(std::nullopt, kFirst, kLast), true, false, 0},
      {"malformed route", routed(kTwoPoints.chopped(1), kFirst, kLast), true, false, 0},
      {"one place", routed(std::nullopt, kFirst, kFirst), true, false, 0},
      {"start only", routed(std::nullopt, kFirst, std::nullopt), false, false, 0},
      {"malformed route, no end points", routed(kTwoPoints.chopped(1), std::nullopt, std::nullopt), false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TripRouteMapCard* shown = card(c.trip);
    EXPECT_EQ(shown->view() != nullptr, c.map);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("trip-map-caption")) != nullptr, c.caption);
    if (!c.map) {
      EXPECT_EQ(shown->sizeHint().height() <= 0 || shown->maximumHeight() == 0, true) << "takes no room";
    } else {
      EXPECT_EQ(shown->view()->height(), 180);
      EXPECT_EQ(shown->view()->plan().routePoints.size(), c.line);
    }
    if (std::string_view(c.name) == "one place") {
      EXPECT_EQ(shown->view()->camera(), (MapCamera{kFirst, 13.0}));
      EXPECT_EQ(shown->view()->pixelOf(kFirst), QPointF(shown->view()->width() / 2.0, 90));
    }
    if (c.map) {
      pv::testsupport::saveScreenshot(*shown, QStringLiteral("trip_map_card_") + QString::fromUtf8(c.name).replace(u' ', u'_'));
    }
    delete shown;
  }
}

TEST_F(TripRouteMapCardTest, TheLineRunsBetweenTheGreenAndTheRedPin) {
  TripRouteMapCard* shown = card(routed(kTwoPoints, std::nullopt, std::nullopt));
  DesktopMapView* view = shown->view();
  ASSERT_NE(view, nullptr);
  const QImage image = view->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  const auto at = [&](const QPointF& point) {
    return image.pixel(static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio));
  };
  const QPointF first = view->pixelOf(kFirst);
  const QPointF last = view->pixelOf(kLast);
  // Fitted inside the 40 pixel margin.
  for (const QPointF& end : {first, last}) {
    EXPECT_GE(end.x(), 40 - 1e-6);
    EXPECT_LE(end.x(), view->width() - 40 + 1e-6);
    EXPECT_GE(end.y(), 40 - 1e-6);
    EXPECT_LE(end.y(), 180 - 40 + 1e-6);
  }
  // Along the line between the pins, blue; the pins' heads above their points.
  for (const double t : {0.35, 0.5, 0.65}) {
    EXPECT_TRUE(near(at(first + (last - first) * t), DesktopMapView::kRouteColour)) << t;
  }
  EXPECT_TRUE(near(at(first - QPointF(0, 20)), DesktopMapView::kStartColour));
  EXPECT_TRUE(near(at(last - QPointF(0, 20)), DesktopMapView::kEndColour));
  EXPECT_TRUE(near(at(QPointF(view->width() / 2.0, 6)), DesktopMapView::kBackground)) << "grey where no line is";

  // A drag pans, the wheel zooms.
  const double zoom = view->camera().zoom;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 90));
  QTest::mouseMove(view, QPoint(130, 100));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 100));
  EXPECT_NEAR(view->pixelOf(kFirst).x(), first.x() + 30, 1e-6);
  EXPECT_NEAR(view->pixelOf(kFirst).y(), first.y() + 10, 1e-6);
  QWheelEvent wheel(QPointF(100, 90), view->mapToGlobal(QPointF(100, 90)), {}, QPoint(0, 120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_EQ(view->camera().zoom, zoom + 1);
}

}  // namespace
}  // namespace pv::mileage
