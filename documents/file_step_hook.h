// The points between the file steps of an operation that must hold up when
// the process stops there (enabling encryption, re-wrapping the key slots,
// restoring a backup): each step is reached once its change is on disk.
// Nothing listens in the program; the kill trials of the tests end the
// process at a chosen step. Called from any thread.
#pragma once

#include <memory>

namespace pv {

class FileStepHook {
 public:
  virtual ~FileStepHook();
  virtual void reached(const char* step) const = 0;
};

// Calls `hook` when there is one.
inline void reachedStep(const std::shared_ptr<const FileStepHook>& hook, const char* step) {
  if (hook) hook->reached(step);
}

}  // namespace pv
