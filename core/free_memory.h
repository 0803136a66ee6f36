// Handing the heap's free pages back to the system. The allocator keeps the
// room of freed blocks mapped (a large list read and dropped, a screen's
// figures made again); a trim returns every whole free page of every arena.
#pragma once

#include <chrono>

namespace pv {

// Trims the heap `after` this call on a thread of its own; calls meanwhile
// join the trim already due. Any thread; cheap when one is pending.
void returnFreeMemorySoon(std::chrono::milliseconds after = std::chrono::milliseconds(300));

// The trims done so far, for tests.
[[nodiscard]] int freeMemoryTrims() noexcept;

}  // namespace pv
