// Record uids as the sync engine keeps them by the hundred thousand: a uid
// of 32 lower-case hex digits as its 16 bytes in an open-addressing table,
// any other uid as its text. The seen record versions and written uids of
// one pull, and the map behind the tracker's echo marks. Values; one thread
// at a time.
#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace pv {

struct HexUid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const HexUid&, const HexUid&) = default;
};

// None for a uid that is not 32 lower-case hex digits.
[[nodiscard]] std::optional<HexUid> hexUidOf(const QString& uid);
[[nodiscard]] QString textOf(const HexUid& uid);

// The bytes of every table of packed uids alive in the process, for the
// benchmarks.
[[nodiscard]] std::size_t compactUidTableBytes() noexcept;

namespace compact_detail {

[[nodiscard]] std::uint64_t hashOf(const HexUid& uid) noexcept;
// Zeroed room for a table, counted. A large one is mapped from the system
// apart from the heap: freeing it hands it back, and the allocator does not
// take it as a reason to keep more of the heap's freed room.
[[nodiscard]] void* takeZeroedRoom(std::size_t bytes);
void giveRoom(void* room, std::size_t bytes) noexcept;

// Linear probing over one array of key and value slots, at most seven
// eighths full; it grows by half, shrinks once below an eighth full and
// lets its slots go once empty.
// The all-zero uid marks a free slot, so that uid itself is kept aside.
// Erasing shifts the run behind the slot back: no tombstones build up.
template <class Value>
class FlatTable {
  static_assert(std::is_trivially_copyable_v<Value>);

 public:
  FlatTable() = default;
  FlatTable(const FlatTable& other) : size_(other.size_), zero_(other.zero_) {
    allocate(other.capacity_);
    std::copy(other.slots_, other.slots_ + capacity_, slots_);
  }
  FlatTable(FlatTable&& other) noexcept { swap(other); }
  FlatTable& operator=(FlatTable other) noexcept {
    swap(other);
    return *this;
  }
  ~FlatTable() { release(); }

  // The value and whether it was added.
  std::pair<Value*, bool> tryEmplace(const HexUid& key, const Value& value) {
    if (key == HexUid{}) {
      if (zero_) return {&*zero_, false};
      zero_ = value;
      return {&*zero_, true};
    }
    if ((size_ + 1) * 8 > capacity_ * 7) rehash(std::max<std::size_t>(kLeast, capacity_ + capacity_ / 2));
    std::size_t at = homeOf(key);
    for (; !vacant(at); at = step(at)) {
      if (slots_[at].key == key) return {&slots_[at].value, false};
    }
    slots_[at] = Slot{key, value};
    ++size_;
    return {&slots_[at].value, true};
  }
  [[nodiscard]] const Value* find(const HexUid& key) const {
    if (key == HexUid{}) return zero_ ? &*zero_ : nullptr;
    if (size_ == 0) return nullptr;
    for (std::size_t at = homeOf(key); !vacant(at); at = step(at)) {
      if (slots_[at].key == key) return &slots_[at].value;
    }
    return nullptr;
  }
  [[nodiscard]] Value* find(const HexUid& key) {
    return const_cast<Value*>(static_cast<const FlatTable&>(*this).find(key));
  }
  bool erase(const HexUid& key) {
    if (key == HexUid{}) {
      const bool had = zero_.has_value();
      zero_.reset();
      return had;
    }
    if (size_ == 0) return false;
    std::size_t at = homeOf(key);
    while (!vacant(at) && !(slots_[at].key == key)) at = step(at);
    if (vacant(at)) return false;
    std::size_t hole = at;
    for (std::size_t next = step(hole); !vacant(next); next = step(next)) {
      // Moves back unless its home lies cyclically in (hole, next].
      if (distance(homeOf(slots_[next].key), next) >= distance(hole, next)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole].key = HexUid{};
    --size_;
    if (size_ == 0) {
      release();
    } else if (capacity_ > kLeast && size_ * 8 < capacity_) {
      rehash(fitting(size_));
    }
    return true;
  }
  template <class Fn>
  void forEach(Fn&& fn) const {
    if (zero_) fn(HexUid{}, *zero_);
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (!vacant(i)) fn(slots_[i].key, slots_[i].value);
    }
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_ + (zero_ ? 1 : 0); }

 private:
  struct Slot {
    HexUid key;
    Value value;
  };
  static constexpr std::size_t kLeast = 16;

  // Slots for `count` entries, about seven twelfths full, as after growing.
  static std::size_t fitting(std::size_t count) noexcept {
    return count == 0 ? 0 : std::max(kLeast, count * 12 / 7 + 1);
  }

  [[nodiscard]] bool vacant(std::size_t at) const noexcept { return slots_[at].key == HexUid{}; }
  [[nodiscard]] std::size_t step(std::size_t at) const noexcept { return at + 1 == capacity_ ? 0 : at + 1; }
  // From `from` forwards to `to`.
  [[nodiscard]] std::size_t distance(std::size_t from, std::size_t to) const noexcept {
    return to >= from ? to - from : to + capacity_ - from;
  }
  // The hash's top bits scaled to the capacity, which stays below 2^32.
  [[nodiscard]] std::size_t homeOf(const HexUid& key) const noexcept {
    return static_cast<std::size_t>(((hashOf(key) >> 32) * capacity_) >> 32);
  }

  void allocate(std::size_t capacity) {
    if (capacity >= (std::size_t{1} << 32)) throw std::length_error("uid table too large");
    // Zero bytes are free slots: an empty key and a zero value.
    slots_ = capacity == 0 ? nullptr : static_cast<Slot*>(takeZeroedRoom(capacity * sizeof(Slot)));
    capacity_ = capacity;
  }
  void release() noexcept {
    if (slots_ != nullptr) giveRoom(slots_, capacity_ * sizeof(Slot));
    slots_ = nullptr;
    capacity_ = 0;
  }
  void rehash(std::size_t capacity) {
    FlatTable fresh;
    fresh.allocate(capacity);
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (vacant(i)) continue;
      std::size_t at = fresh.homeOf(slots_[i].key);
      while (!fresh.vacant(at)) at = fresh.step(at);
      fresh.slots_[at] = slots_[i];
    }
    std::swap(slots_, fresh.slots_);
    std::swap(capacity_, fresh.capacity_);
  }
  void swap(FlatTable& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(zero_, other.zero_);
  }

  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;  // in the slots
  std::optional<Value> zero_;
};

}  // namespace compact_detail

// One pull's seen record versions (uid and stamp in milliseconds) and the
// uids it wrote, in one table by uid: the first version seen of a hex uid
// and its written mark share the uid's slot. Further versions of a uid,
// and every uid that is not hex, are kept apart.
class PullUids {
 public:
  // True when the version was not seen before.
  bool insertVersion(const QString& uid, std::uint64_t millis);
  void insertWritten(const QString& uid);
  [[nodiscard]] std::size_t writtenCount() const noexcept { return written_; }
  // Every written uid, as text; hex ones in no set order.
  template <class Fn>
  void forEachWritten(Fn&& fn) const {
    hex_.forEach([&fn](const HexUid& uid, std::uint64_t entry) {
      if ((entry & kWritten) != 0) fn(textOf(uid));
    });
    for (const QString& uid : otherWritten_) fn(uid);
  }

 private:
  static constexpr std::uint64_t kWritten = std::uint64_t{1} << 63;

  // The written bit beside one more than the first version's stamp (0:
  // none seen).
  compact_detail::FlatTable<std::uint64_t> hex_;
  std::set<std::pair<QString, std::uint64_t>> otherVersions_;
  std::set<QString> otherWritten_;
  std::size_t written_ = 0;
};

// A map from record uid to a small value; one without padding keeps the
// slots dense.
template <class Value>
class CompactUidMap {
 public:
  void insertOrAssign(const QString& uid, const Value& value) {
    if (const std::optional<HexUid> hex = hexUidOf(uid)) {
      *hex_.tryEmplace(*hex, value).first = value;
    } else {
      other_.insert_or_assign(uid, value);
    }
  }
  [[nodiscard]] const Value* find(const QString& uid) const {
    if (const std::optional<HexUid> hex = hexUidOf(uid)) return hex_.find(*hex);
    const auto found = other_.find(uid);
    return found == other_.end() ? nullptr : &found->second;
  }
  bool erase(const QString& uid) {
    if (const std::optional<HexUid> hex = hexUidOf(uid)) return hex_.erase(*hex);
    return other_.erase(uid) > 0;
  }
  [[nodiscard]] std::size_t size() const noexcept { return hex_.size() + other_.size(); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  template <class Fn>
  void forEach(Fn&& fn) const {
    hex_.forEach([&fn](const HexUid& uid, const Value& value) { fn(textOf(uid), value); });
    for (const auto& [uid, value] : other_) fn(uid, value);
  }

 private:
  compact_detail::FlatTable<Value> hex_;
  std::map<QString, Value> other_;
};

}  // namespace pv
