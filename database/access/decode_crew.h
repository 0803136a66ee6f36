// The jobs of one long read run by a few helper threads beside the thread
// that reads (the database worker), which steps the statement and queues the
// jobs. The reading thread never waits for a helper to start: what no helper
// took it runs itself, also where too many jobs wait. Jobs must not throw
// (each keeps its own failure) and must not touch the connection.
#pragma once

#include <functional>
#include <memory>

namespace pv {

class DecodeCrew {
 public:
  DecodeCrew();
  DecodeCrew(const DecodeCrew&) = delete;
  DecodeCrew& operator=(const DecodeCrew&) = delete;
  ~DecodeCrew();  // finish()

  void add(std::function<void()> job);
  // Runs the jobs no helper took and waits for the ones the helpers run.
  // Afterwards every job has run; add() must not be called again.
  void finish() noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pv
