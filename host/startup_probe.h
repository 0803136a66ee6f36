// A measuring aid for the start-up benchmark, on only when the environment
// asks for it (PV_STARTUP_PROBE=1): after the first frame it writes
// "first-frame <ms since the probe was made>" to standard output, and once
// the process has used no CPU for a while, "idle <ms that quiet lasted>
// <peak RSS in KiB>", then quits.
#pragma once

#include <QElapsedTimer>

namespace pv {

class StartupProbe {
 public:
  StartupProbe();  // starts the clock: make it first thing in main

  [[nodiscard]] static bool wanted();
  // Reports the first frame and starts watching for idle.
  void firstFrame();

 private:
  QElapsedTimer clock_;
};

}  // namespace pv
