// A measuring aid for the start-up benchmark, on only when the environment
// asks for it (PV_STARTUP_PROBE=1): after the first frame it writes
// "first-frame <ms since the probe was made>" to standard output, and once
// the process has used no CPU for a while, "idle <ms that quiet lasted>
// <peak RSS in KiB>", then quits. With PV_STARTUP_PROBE=2 it then makes
// each visit in turn, writes "visit <name> <ms busy> <CPU ms> <RSS in KiB>
// <ms to painted> <ms to last painted>" once the process is quiet again, and
// "visits-done <peak RSS in KiB> <RSS in KiB>" before it quits. Painted is
// the end of the first paint of the visit's page (or a widget in it) after
// the switch, last painted that of the last one before the quiet; -1 when
// the page did not paint. Busy and CPU time are the whole process's, every
// thread's work counted, paint only the UI thread's.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

class QObject;

namespace pv {

class StartupProbe {
 public:
  struct Visit {
    QString name;
    std::function<void()> go;
    // The page the visit shows, once `go` has run; none to time no paint.
    std::function<QObject*()> page = {};
  };

  StartupProbe();  // starts the clock: make it first thing in main

  [[nodiscard]] static bool wanted();
  [[nodiscard]] static bool wantsVisits();
  // Reports the first frame and starts watching for idle; the visits are
  // made after it.
  void firstFrame(std::vector<Visit> visits = {});
  // The program's count of heap trims: the memory after the visits is read
  // after the next one.
  void countTrimsBy(std::function<int()> trims) { trims_ = std::move(trims); }

 private:
  void visitNext();

  QElapsedTimer clock_;
  std::vector<Visit> visits_;
  std::size_t next_ = 0;
  std::function<int()> trims_;
};

}  // namespace pv
