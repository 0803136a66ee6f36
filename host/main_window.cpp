#include "host/main_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/shell/layout/app_shell.h"

namespace pv {

MainWindow::MainWindow(StateContainer& container, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Pennyvane Loftdesk"));
  setMinimumSize(kMinimumSize);
  resize(kDefaultSize);
  setCentralWidget(new AppShell(container, this));
  // Centred on the primary display until saved bounds exist.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - rect().center());
  }
}

}  // namespace pv
