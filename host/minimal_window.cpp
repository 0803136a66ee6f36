// The start-up benchmark's reference: a plain Qt window with one label,
// measured by the same probe and the same after-first-paint rule as the
// program.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "host/startup_probe.h"

namespace {

class AfterFirstPaint final : public QObject {
 public:
  AfterFirstPaint(QWidget& widget, pv::StartupProbe& probe) : QObject(&widget), probe_(probe) {
    widget.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, watched, [this] { probe_.firstFrame(); });
    }
    return false;
  }

 private:
  pv::StartupProbe& probe_;
};

}  // namespace

int main(int argc, char** argv) {
  pv::StartupProbe probe;
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Pennyvane Loftdesk"));
  window.resize(1180, 760);
  new AfterFirstPaint(window, probe);
  window.show();
  return QApplication::exec();
}
