// Shows the start-up failure screen and presses "Quit", as a person would.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/shell/host/host_channel.h"
#include "ui/shell/startup/boot_sequence.h"
#include "ui/shell/startup/diagnostics.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  pv::DocumentsHostChannel documents;
  pv::BootFailureApp screen([] {}, &documents.application(), [] { pv::exitNonZero(); });
  screen.show();
  QTimer::singleShot(0, &screen, [&screen] {
    auto* quit = screen.findChild<QPushButton*>(QStringLiteral("friendlyErrorQuit"));
    if (quit == nullptr) std::_Exit(3);
    QTest::mouseClick(quit, Qt::LeftButton);
  });
  // Quit ends the loop with code 1; a Quit that does nothing leaves the
  // process running, and the test's wait for it fails.
  return QApplication::exec();
}
