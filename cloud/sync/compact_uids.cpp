#include "cloud/sync/compact_uids.h"

#include <atomic>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pv {
namespace {

std::atomic<std::ptrdiff_t> tableBytes{0};

#if defined(__linux__)
// Below this a table stays on the heap.
constexpr std::size_t kMappedBytes = std::size_t{256} << 10;
#endif

int nibbleOf(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::optional<HexUid> hexUidOf(const QString& uid) {
  if (uid.size() != 32) return std::nullopt;
  HexUid hex;
  const char16_t* text = reinterpret_cast<const char16_t*>(uid.utf16());
  for (int i = 0; i < 16; ++i) {
    const int high = nibbleOf(text[2 * i]);
    const int low = nibbleOf(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    hex.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return hex;
}

QString textOf(const HexUid& uid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QString text(32, Qt::Uninitialized);
  QChar* out = text.data();
  for (std::size_t i = 0; i < 16; ++i) {
    out[2 * i] = QLatin1Char(kDigits[uid.bytes[i] >> 4]);
    out[2 * i + 1] = QLatin1Char(kDigits[uid.bytes[i] & 0xf]);
  }
  return text;
}

std::size_t compactUidTableBytes() noexcept {
  return static_cast<std::size_t>(tableBytes.load(std::memory_order_relaxed));
}

namespace compact_detail {

void* takeZeroedRoom(std::size_t bytes) {
  void* room = nullptr;
#if defined(__linux__)
  if (bytes >= kMappedBytes) {
    room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) throw std::bad_alloc();
  }
#endif
  if (room == nullptr) room = std::memset(::operator new(bytes), 0, bytes);
  tableBytes.fetch_add(static_cast<std::ptrdiff_t>(bytes), std::memory_order_relaxed);
  return room;
}

void giveRoom(void* room, std::size_t bytes) noexcept {
  tableBytes.fetch_sub(static_cast<std::ptrdiff_t>(bytes), std::memory_order_relaxed);
#if defined(__linux__)
  if (bytes >= kMappedBytes) {
    munmap(room, bytes);
    return;
  }
#endif
  ::operator delete(room);
}

std::uint64_t hashOf(const HexUid& uid) noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, uid.bytes.data(), 8);
  std::memcpy(&b, uid.bytes.data() + 8, 8);
  // Uids are random, but not every writer's are: mix all of it.
  std::uint64_t h = a ^ (b * 0x9e3779b97f4a7c15ULL);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

}  // namespace compact_detail

bool PullUids::insertVersion(const QString& uid, std::uint64_t millis) {
  const std::optional<HexUid> hex = hexUidOf(uid);
  if (hex && millis < kWritten - 1) {
    const std::uint64_t first = millis + 1;
    const auto [entry, added] = hex_.tryEmplace(*hex, first);
    if (added) return true;
    const std::uint64_t held = *entry & ~kWritten;
    if (held == 0) {
      *entry |= first;
      return true;
    }
    if (held == first) return false;
  }
  return otherVersions_.emplace(uid, millis).second;
}

void PullUids::insertWritten(const QString& uid) {
  if (const std::optional<HexUid> hex = hexUidOf(uid)) {
    const auto [entry, added] = hex_.tryEmplace(*hex, kWritten);
    if (!added && (*entry & kWritten) != 0) return;
    *entry |= kWritten;
  } else if (!otherWritten_.insert(uid).second) {
    return;
  }
  ++written_;
}

}  // namespace pv
