// A count that goes up by one at each next(): the values that watch it are
// computed again, which is how a value read from outside the graph (a
// server, the keychain) is read anew on request.
#pragma once

#include "app/state/state_container.h"

namespace pv {

class ReadCounter final : public Controller<int> {
 public:
  int build(Ref&) override { return 0; }
  void next() { setState(state() + 1); }
};

}  // namespace pv
