// Independent parts of one computation run side by side on the thread
// pool, the calling thread taking part: it runs the first part itself and
// then any part the pool has not started yet, so a caller that is itself a
// pool task never waits for a queue it holds up. Returns once every part has
// ended; the first failed part's own exception (in the parts' order) is then
// thrown. The parts must not touch the same data unguarded. Any thread.
#pragma once

#include <functional>
#include <span>

class QThreadPool;

namespace pv {

void runTogether(std::span<const std::function<void()>> parts, QThreadPool* pool = nullptr);

}  // namespace pv
