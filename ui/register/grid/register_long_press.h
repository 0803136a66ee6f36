// A touch held 500 ms on the grid without moving more than 18 pixels asks
// for the row menu of the row under it. Only a touch starts the timer; a
// mouse or pen press cancels a running one. The timer comes from the
// register's clock. UI thread only.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pv {

class Clock;
class Timer;

class RegisterLongPress final : public QObject {
 public:
  static constexpr int kHoldMs = 500;
  static constexpr double kSlop = 18.0;  // logical pixels, straight line

  // Watches `viewport`'s touches; `fired` gets the press's viewport
  // position while the viewport is still shown.
  RegisterLongPress(QWidget& viewport, std::function<void(QPoint)> fired, QObject* parent = nullptr);
  ~RegisterLongPress() override;

  void setClock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }
  // No press starts while it answers true (an inline edit is open).
  void setBlocked(std::function<bool()> blocked) { blocked_ = std::move(blocked); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cancel();
  void moved(QPointF position);

  QWidget& viewport_;
  std::function<void(QPoint)> fired_;
  std::function<bool()> blocked_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Timer> timer_;
  std::optional<QPointF> start_;
};

}  // namespace pv
