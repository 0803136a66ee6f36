// Whether the application keeps still: the help panel's slide and the About
// button's pulse are left out. A machine-wide preference, off by default;
// the platform's own reduce-motion hint is not available to read.
#pragma once

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

inline constexpr const char* kReduceMotionPreference = "reduce_motion";

class ReduceMotion final : public Controller<bool> {
 public:
  // False when the preference is missing or unreadable.
  bool build(Ref& ref) override;
  // Changes the state at once; a failed write is forgotten.
  void set(bool on);
};

extern const ControllerProvider<ReduceMotion> reduceMotionProvider;

}  // namespace pv
