// The end of a test program's exit. Qt's pool threads are detached: the
// application object waits for their tasks, but a thread may still be in
// its thread-exit handlers (where OpenSSL frees the thread's random
// generator) when the process goes, and its state is then reported leaked.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace pv::testsupport {

// After the application object has gone: waits, at most two seconds, until
// this is the process's only thread.
inline void awaitOtherThreadsEnded() {
#ifdef Q_OS_LINUX
  QElapsedTimer waited;
  waited.start();
  const QDir tasks(QStringLiteral("/proc/self/task"));
  while (tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1 && waited.elapsed() < 2000) {
    QThread::msleep(5);
  }
#endif
}

}  // namespace pv::testsupport
