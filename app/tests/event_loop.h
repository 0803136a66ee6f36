// Letting the UI thread's event loop run in tests of asynchronous values.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace pv::testsupport {

// Runs the event loop for a short while, for deliveries that must not come.
inline void settle() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace pv::testsupport
