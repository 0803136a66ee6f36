#include "ui/mileage/trip_route_map_card.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "ui/mileage/mileage_glyphs.h"

namespace pv::mileage {

DesktopMapView::DesktopMapView(DesktopTripMapRenderPlan plan, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)) {
  setObjectName(QStringLiteral("trip-map-view"));
  setFixedHeight(180);
  setMinimumWidth(200);
  setCursor(Qt::OpenHandCursor);
}

MapCamera DesktopMapView::camera() const {
  return moved_ ? *moved_ : initialMapCamera(plan_, QSizeF(size()));
}

QPointF DesktopMapView::pixelOf(const GeoPoint& point) const { return viewPixel(point, camera(), QSizeF(size())); }

void DesktopMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()), 8, 8);
  painter.setClipPath(frame);
  painter.fillRect(rect(), QColor::fromRgba(kBackground));

  if (plan_.routePoints.size() >= 2) {
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(plan_.routePoints.size()));
    for (const GeoPoint& point : plan_.routePoints) line << pixelOf(point);
    painter.setPen(QPen(QColor::fromRgba(kRouteColour), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
  }
  // Each pin stands above its point, its tip on it.
  const auto pin = [&](const GeoPoint& point, QRgb colour) {
    const QPointF at = pixelOf(point);
    paintMileageGlyph(painter, QRectF(at.x() - kPinSize / 2.0, at.y() - kPinSize, kPinSize, kPinSize),
                      MileageGlyph::pin, QColor::fromRgba(colour));
  };
  pin(plan_.markers[0], kStartColour);
  pin(plan_.markers[1], kEndColour);
}

void DesktopMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void DesktopMapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragFrom_ = event->position();
  setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void DesktopMapView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) return QWidget::mouseMoveEvent(event);
  const MapCamera now = camera();
  const QPointF centre = worldPixel(now.center, now.zoom) - (event->position() - *dragFrom_);
  const double world = mercatorWorldSize(now.zoom);
  moved_ = MapCamera{mercatorPoint(centre / world), now.zoom};
  dragFrom_ = event->position();
  update();
  event->accept();
}

void DesktopMapView::mouseReleaseEvent(QMouseEvent* event) {
  dragFrom_.reset();
  setCursor(Qt::OpenHandCursor);
  event->accept();
}

void DesktopMapView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return QWidget::wheelEvent(event);
  const MapCamera now = camera();
  moved_ = MapCamera{now.center, std::clamp(now.zoom + steps, kMinMapZoom, kMaxMapZoom)};
  update();
  event->accept();
}

TripRouteMapCard::TripRouteMapCard(const Trip& trip, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("trip-map-card"));
  const TripRouteDisplay display = resolveTripRouteDisplay(trip);
  const std::optional<DesktopTripMapRenderPlan> plan = buildDesktopTripMapRenderPlan(display);
  if (!plan) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(4);
  view_ = new DesktopMapView(*plan, this);
  column->addWidget(view_);
  if (display.kind == TripRouteDisplayKind::route) {
    auto* caption = new QLabel(QStringLiteral("Recorded route"), this);
    caption->setObjectName(QStringLiteral("trip-map-caption"));
    caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    column->addWidget(caption);
  }
}

}  // namespace pv::mileage
