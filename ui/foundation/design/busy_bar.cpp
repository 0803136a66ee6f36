#include "ui/foundation/design/busy_bar.h"

#include <QBasicTimer>
#include <QPainter>
#include <QProgressBar>
#include <QString>
#include <QTimerEvent>

#include <algorithm>

#include "ui/foundation/design/app_icons.h"

namespace pv {
namespace {

constexpr int kSide = 24;
constexpr int kStepMs = 50;
constexpr int kStepDegrees = 30;  // a turn in 0.6 s

// A busy bar that paints the spinner icon, turned a step further on each
// tick, in place of the style's bar.
class Spinner final : public QProgressBar {
 public:
  explicit Spinner(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setTextVisible(false);
    setFixedSize(kSide, kSide);
  }

  [[nodiscard]] QSize sizeHint() const override { return {kSide, kSide}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    const double side = std::min(width(), height());
    paintAppIcon(painter, QRectF(-side / 2, -side / 2, side, side), AppIcon::spinner, palette().color(QPalette::Highlight));
  }

  void showEvent(QShowEvent* event) override {
    QProgressBar::showEvent(event);
    timer_.start(kStepMs, this);
  }

  void hideEvent(QHideEvent* event) override {
    timer_.stop();
    QProgressBar::hideEvent(event);
  }

  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != timer_.timerId()) {
      QProgressBar::timerEvent(event);
      return;
    }
    angle_ = (angle_ + kStepDegrees) % 360;
    update();
  }

 private:
  QBasicTimer timer_;
  int angle_ = 0;
};

}  // namespace

QProgressBar* busyBar(const QString& objectName, QWidget* parent) {
  auto* bar = new Spinner(parent);
  bar->setObjectName(objectName);
  return bar;
}

}  // namespace pv
