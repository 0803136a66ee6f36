// A measuring aid for the start-up benchmark, on only when the environment
// asks for it (PV_STARTUP_PROBE=1): after the first frame it writes
// "first-frame <ms since the probe was made>" to standard output, and once
// the process has used no CPU for a while, "idle <ms that quiet lasted>
// <peak RSS in KiB>", then quits. With PV_STARTUP_PROBE=2 it then makes
// each visit in turn, writes "visit <name> <ms busy> <CPU ms> <RSS in KiB>"
// once the process is quiet again, and "visits-done <peak RSS in KiB>" before it quits.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

namespace pv {

class StartupProbe {
 public:
  struct Visit {
    QString name;
    std::function<void()> go;
  };

  StartupProbe();  // starts the clock: make it first thing in main

  [[nodiscard]] static bool wanted();
  [[nodiscard]] static bool wantsVisits();
  // Reports the first frame and starts watching for idle; the visits are
  // made after it.
  void firstFrame(std::vector<Visit> visits = {});

 private:
  void visitNext();

  QElapsedTimer clock_;
  std::vector<Visit> visits_;
  std::size_t next_ = 0;
};

}  // namespace pv
