// The host program: owns the process and the main window and loads App.
#include <QApplication>

#include "host/main_window.h"
#include "ui/foundation/state/state_container.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pennyvane Loftdesk"));
  QApplication::setOrganizationName(QStringLiteral("Pennyvane"));

  pv::StateContainer state;
  pv::MainWindow window(state);
  window.show();
  return QApplication::exec();
}
