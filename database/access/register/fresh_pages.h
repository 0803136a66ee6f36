// Room for a long list with its fresh pages faulted in side by side on the
// thread pool before anything is written there: the first touch of a fresh
// page costs more than filling it. Any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace pv {

// Writes one byte a page of `room`, which holds nothing yet; short room is
// left alone.
void faultInSideBySide(void* room, std::size_t bytes);

// Reserves room for `count` more rows, faulted in side by side.
template <class Row>
void reserveFaultedIn(std::vector<Row>& rows, std::size_t count) {
  rows.reserve(rows.size() + count);
  faultInSideBySide(rows.data() + rows.size(), count * sizeof(Row));
}

}  // namespace pv
