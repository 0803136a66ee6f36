// The one QCoreApplication of the test binary, for tests that need an event
// loop (real timers, future watchers), and a bounded wait on that loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace pv::testsupport {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "pv_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs the event loop until `done()` holds or five seconds have passed.
template <class Done>
bool spinUntil(Done done) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

}  // namespace pv::testsupport
