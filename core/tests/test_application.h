// The one QCoreApplication of the test binary, for tests that need an event
// loop (real timers, future watchers), and a bounded wait on that loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>

namespace pv::testsupport {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "pv_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs the event loop, sleeping until events come, until `done()` holds or
// `timeoutMs` (five seconds unless given) have passed.
template <class Done>
bool spinUntil(Done done, int timeoutMs = 5000) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

// Runs the event loop until the events posted so far have been delivered (a
// marker posted now arrives after them): what queued work would have done
// by now is done, for a check that nothing more happened.
inline bool passPostedEvents() {
  ensureApplication();
  bool reached = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  return spinUntil([&reached] { return reached; });
}

}  // namespace pv::testsupport
