#include "ui/register/grid/register_long_press.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>

#include <chrono>
#include <cmath>

#include "core/clock.h"

namespace pv {

namespace {

bool fromTouch(const QInputEvent& event) {
  const QInputDevice* device = event.device();
  return device != nullptr && device->type() == QInputDevice::DeviceType::TouchScreen;
}

}  // namespace

RegisterLongPress::RegisterLongPress(QWidget& viewport, std::function<void(QPoint)> fired, QObject* parent)
    : QObject(parent), viewport_(viewport), fired_(std::move(fired)) {
  viewport_.setAttribute(Qt::WA_AcceptTouchEvents);
  viewport_.installEventFilter(this);
}

RegisterLongPress::~RegisterLongPress() = default;

void RegisterLongPress::cancel() {
  timer_.reset();
  start_.reset();
}

void RegisterLongPress::moved(QPointF position) {
  if (!start_) return;
  const QPointF d = position - *start_;
  if (std::hypot(d.x(), d.y()) > kSlop) timer_.reset();
}

bool RegisterLongPress::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin: {
      cancel();
      const auto& touch = static_cast<const QTouchEvent&>(*event);
      if (clock_ == nullptr || touch.points().isEmpty() || (blocked_ && blocked_())) break;
      start_ = viewport_.mapFromGlobal(touch.points().first().globalPosition());
      const QPoint at = start_->toPoint();
      // The timer dies with this filter, which the viewport's grid owns.
      timer_ = clock_->startTimer(std::chrono::milliseconds(kHoldMs), [this, at] {
        if (!viewport_.isVisible() || !start_) return;
        start_.reset();
        if (fired_) fired_(at);
      });
      break;
    }
    case QEvent::TouchUpdate: {
      const auto& touch = static_cast<const QTouchEvent&>(*event);
      if (!touch.points().isEmpty()) moved(viewport_.mapFromGlobal(touch.points().first().globalPosition()));
      break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      cancel();
      break;
    // An unaccepted touch comes on as mouse events made from it.
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (fromTouch(mouse)) moved(viewport_.mapFromGlobal(mouse.globalPosition()));
      break;
    }
    case QEvent::MouseButtonPress:
      if (!fromTouch(static_cast<const QMouseEvent&>(*event))) cancel();
      break;
    case QEvent::MouseButtonRelease:
      if (fromTouch(static_cast<const QMouseEvent&>(*event))) cancel();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace pv
