#include "database/values/row_memory.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pv::row_memory {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
// Smaller rooms gain little from a block; larger ones would leave most of it unused.
constexpr std::size_t kSmallestRoom = std::size_t{16} << 10;
constexpr std::size_t kLargestRoom = kBlockBytes / 2;
// The blocks mapped before any asks for large pages: a list that fits them
// faults in few enough small pages, and a large page the last rows only
// begin would be resident whole.
constexpr std::size_t kSmallPageBlocks = 16;

struct Block {
  std::size_t roomBytes = 0;
  std::size_t rooms = 0;
  std::size_t used = 0;
  std::size_t neverTaken = 0;  // the rooms from here on were never handed out
  std::vector<std::size_t> given;  // rooms handed back, by index
};

class Blocks {
 public:
  void* take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    std::vector<std::uintptr_t>& roomy = roomy_[bytes];
    if (roomy.empty()) {
      const std::uintptr_t base = mapBlock(blocks_.size() >= kSmallPageBlocks);
      if (base == 0) return nullptr;
      Block& made = blocks_[base];
      made.roomBytes = bytes;
      made.rooms = kBlockBytes / bytes;
      roomy.push_back(base);
    }
    const std::uintptr_t base = roomy.back();
    Block& block = blocks_.at(base);
    std::size_t index = 0;
    if (!block.given.empty()) {
      index = block.given.back();
      block.given.pop_back();
    } else {
      index = block.neverTaken++;
    }
    if (++block.used == block.rooms) roomy.pop_back();
    return reinterpret_cast<void*>(base + index * bytes);  // NOLINT: the block's own memory
  }

  std::size_t mappedBytes() {
    const std::lock_guard lock(mutex_);
    return blocks_.size() * kBlockBytes;
  }

  bool give(void* room, std::size_t bytes) {
    const auto at = reinterpret_cast<std::uintptr_t>(room);  // NOLINT: the block's own memory
    const std::uintptr_t base = at & ~(kBlockBytes - 1);
    const std::lock_guard lock(mutex_);
    const auto found = blocks_.find(base);
    if (found == blocks_.end() || found->second.roomBytes != bytes) return false;
    Block& block = found->second;
    std::vector<std::uintptr_t>& roomy = roomy_[bytes];
    try {
      if (block.used == block.rooms) roomy.push_back(base);
      if (block.used > 1) block.given.push_back((at - base) / bytes);
    } catch (...) {
      return true;  // the room stays taken: lost, not handed out twice
    }
    if (--block.used > 0) return true;
    std::erase(roomy, base);
    blocks_.erase(found);
    unmapBlock(base);
    return true;
  }

 private:
  static std::uintptr_t mapBlock(bool largePages) {
#if defined(__linux__)
    // Twice the size, then cut to one aligned block.
    void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 0;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);  // NOLINT: mapped memory
    const std::uintptr_t base = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
    if (base > start) munmap(mapped, base - start);
    if (const std::uintptr_t end = start + 2 * kBlockBytes; end > base + kBlockBytes) {
      munmap(reinterpret_cast<void*>(base + kBlockBytes), end - base - kBlockBytes);  // NOLINT: mapped memory
    }
    if (largePages) madvise(reinterpret_cast<void*>(base), kBlockBytes, MADV_HUGEPAGE);  // NOLINT: mapped memory
    return base;
#else
    static_cast<void>(largePages);
    return 0;
#endif
  }

  static void unmapBlock(std::uintptr_t base) {
#if defined(__linux__)
    munmap(reinterpret_cast<void*>(base), kBlockBytes);  // NOLINT: mapped memory
#else
    static_cast<void>(base);
#endif
  }

  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, Block> blocks_;
  // Per room size, the blocks with a room free.
  std::unordered_map<std::size_t, std::vector<std::uintptr_t>> roomy_;
};

Blocks& blocks() {
  static auto* const made = new Blocks();  // never destroyed: rooms may be given back at exit
  return *made;
}

}  // namespace

void* takeRoom(std::size_t bytes) noexcept {
  if (bytes < kSmallestRoom || bytes > kLargestRoom || bytes % 64 != 0) return nullptr;
  try {
    return blocks().take(bytes);
  } catch (...) {
    return nullptr;  // no memory for the books: the caller allocates as usual
  }
}

bool giveRoom(void* room, std::size_t bytes) noexcept {
  if (room == nullptr || bytes < kSmallestRoom || bytes > kLargestRoom || bytes % 64 != 0) return false;
  try {
    return blocks().give(room, bytes);
  } catch (...) {
    return false;
  }
}

std::size_t blockBytes() noexcept {
  try {
    return blocks().mappedBytes();
  } catch (...) {
    return 0;
  }
}

void adviseLargePages(const void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
  const auto start = reinterpret_cast<std::uintptr_t>(data);  // NOLINT: an address only
  const std::uintptr_t first = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
  const std::uintptr_t end = (start + bytes) & ~(kBlockBytes - 1);
  if (data == nullptr || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // NOLINT: advice only
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

}  // namespace pv::row_memory
