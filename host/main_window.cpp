#include "host/main_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace pv {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Pennyvane Loftdesk"));
  setMinimumSize(kMinimumSize);
  resize(kDefaultSize);
  // Centred on the primary display until saved bounds exist.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - rect().center());
  }
}

}  // namespace pv
