// The host program: owns the process and the main window, hands both to the
// application's start-up and passes on the documents named on its command
// line.
#include <QMainWindow>

#include "ui/shell/crash/error_boundary.h"
#include "ui/shell/host/host_channel.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/startup/app_main.h"

int main(int argc, char** argv) {
  // Exceptions that escape an event handler reach the crash reporter.
  pv::ErrorBoundaryApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pennyvane Loftdesk"));
  QApplication::setOrganizationName(QStringLiteral("Pennyvane"));
  QApplication::setApplicationVersion(QStringLiteral(PV_APP_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("pennyvane-loftdesk"));

  QMainWindow window;
  pv::DocumentsHostChannel documents;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) documents.openFile(arguments.at(i));

  pv::StartupHost host;
  host.window = &window;
  host.documents = &documents;
  host.services.makeRoot = [](pv::StateContainer& container) { return new pv::AppShell(container); };
  std::unique_ptr<pv::Launch> launch = pv::main(std::move(host));
  const int code = QApplication::exec();
  launch.reset();
  return code;
}
