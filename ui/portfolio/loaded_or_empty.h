// The list a stream value holds, or an empty one while it loads or after it
// failed: the portfolio page and its tabs show nothing rather than an error
// for a list they only look names up in.
#pragma once

#include <vector>

#include "app/state/async_value.h"

namespace pv {

template <class T>
std::vector<T> loadedOrEmpty(const AsyncValue<std::vector<T>>& value) {
  return value.hasData() ? value.value() : std::vector<T>();
}

}  // namespace pv
