// Memory for long lists of wide rows. Fresh memory costs a page fault per
// 4 KiB on first touch, which for a million rows outweighs the read itself;
// these hand out room in 2 MiB blocks that the kernel may back with large
// pages once a few of them are mapped. Advice only: where it is not taken,
// the memory is ordinary.
#pragma once

#include <cstddef>

namespace pv::row_memory {

// Room of `bytes` (a multiple of 64) from a shared block, or null where
// `bytes` is not worth a block of its own size class (then the caller
// allocates as usual). Thread-safe.
[[nodiscard]] void* takeRoom(std::size_t bytes) noexcept;
// Gives back room from takeRoom of the same `bytes`: false when `room` was
// not from a block (the caller's own allocation).
bool giveRoom(void* room, std::size_t bytes) noexcept;

// The bytes of the blocks mapped now, for figures of the heap.
[[nodiscard]] std::size_t blockBytes() noexcept;

// Asks for large pages on the whole 2 MiB spans inside [data, data + bytes),
// memory not yet touched (a freshly reserved vector's storage).
void adviseLargePages(const void* data, std::size_t bytes) noexcept;

}  // namespace pv::row_memory
