#include "database/access/register/fresh_pages.h"

#include <QThread>

#include <algorithm>
#include <functional>

#include "core/run_together.h"

namespace pv {
namespace {

constexpr std::size_t kPageBytes = 4096;
// Below this the pool costs more than the faults.
constexpr std::size_t kShortRoom = std::size_t{4} << 20;
constexpr std::size_t kMostParts = 4;

}  // namespace

void faultInSideBySide(void* room, std::size_t bytes) {
  if (room == nullptr || bytes < kShortRoom) return;
  const auto threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
  const std::size_t parts = std::min(kMostParts, threads);
  volatile unsigned char* const start = static_cast<unsigned char*>(room);
  std::vector<std::function<void()>> work;
  work.reserve(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    work.emplace_back([start, bytes, part, parts] {
      for (std::size_t at = bytes * part / parts; at < bytes * (part + 1) / parts; at += kPageBytes) start[at] = 0;
    });
  }
  runTogether(work);
}

}  // namespace pv
