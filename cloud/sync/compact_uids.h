// Record uids as the sync engine keeps them by the hundred thousand: a uid
// of 32 lower-case hex digits as its 16 bytes in an open-addressing table,
// any other uid as its text. The set of one pull's written uids, its seen
// record versions (uid and stamp) and the map behind the tracker's echo
// marks. Values; one thread at a time.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pv {

struct HexUid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const HexUid&, const HexUid&) = default;
};

// None for a uid that is not 32 lower-case hex digits.
[[nodiscard]] std::optional<HexUid> hexUidOf(const QString& uid);
[[nodiscard]] QString textOf(const HexUid& uid);

namespace compact_detail {

[[nodiscard]] std::uint64_t hashOf(const HexUid& uid, std::uint64_t salt = 0) noexcept;

// Linear probing over a power-of-two table, at most three quarters full;
// erasing shifts the run behind the slot back, so no tombstones build up.
template <class Key, class Value, class Hash>
class FlatTable {
 public:
  // The value and whether it was added.
  std::pair<Value*, bool> tryEmplace(const Key& key, const Value& value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t at = indexOf(key);
    while (used_[at]) {
      if (slots_[at].first == key) return {&slots_[at].second, false};
      at = (at + 1) & mask();
    }
    used_[at] = true;
    slots_[at] = {key, value};
    ++size_;
    return {&slots_[at].second, true};
  }
  [[nodiscard]] const Value* find(const Key& key) const {
    if (size_ == 0) return nullptr;
    for (std::size_t at = indexOf(key); used_[at]; at = (at + 1) & mask()) {
      if (slots_[at].first == key) return &slots_[at].second;
    }
    return nullptr;
  }
  [[nodiscard]] Value* find(const Key& key) {
    return const_cast<Value*>(static_cast<const FlatTable&>(*this).find(key));
  }
  bool erase(const Key& key) {
    if (size_ == 0) return false;
    std::size_t at = indexOf(key);
    while (used_[at] && !(slots_[at].first == key)) at = (at + 1) & mask();
    if (!used_[at]) return false;
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & mask(); used_[next]; next = (next + 1) & mask()) {
      const std::size_t home = indexOf(slots_[next].first);
      // Moves back unless its home lies cyclically in (hole, next].
      if (((next - home) & mask()) >= ((next - hole) & mask())) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    used_[hole] = false;
    --size_;
    return true;
  }
  template <class Fn>
  void forEach(Fn&& fn) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (used_[i]) fn(slots_[i].first, slots_[i].second);
    }
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  [[nodiscard]] std::size_t mask() const noexcept { return slots_.size() - 1; }
  [[nodiscard]] std::size_t indexOf(const Key& key) const noexcept {
    return static_cast<std::size_t>(Hash{}(key)) & mask();
  }
  void grow() {
    std::vector<std::pair<Key, Value>> old = std::move(slots_);
    std::vector<bool> oldUsed = std::move(used_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, {});
    used_.assign(slots_.size(), false);
    size_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (oldUsed[i]) tryEmplace(old[i].first, old[i].second);
    }
  }

  std::vector<std::pair<Key, Value>> slots_;
  std::vector<bool> used_;
  std::size_t size_ = 0;
};

struct HexUidHash {
  std::uint64_t operator()(const HexUid& uid) const noexcept { return hashOf(uid); }
};
struct HexVersion {
  HexUid uid;
  std::uint64_t millis = 0;
  friend bool operator==(const HexVersion&, const HexVersion&) = default;
};
struct HexVersionHash {
  std::uint64_t operator()(const HexVersion& v) const noexcept { return hashOf(v.uid, v.millis); }
};
struct Nothing {};

}  // namespace compact_detail

class CompactUidSet {
 public:
  // True when it was not in the set.
  bool insert(const QString& uid);
  [[nodiscard]] bool contains(const QString& uid) const;
  [[nodiscard]] std::size_t size() const noexcept { return hex_.size() + other_.size(); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  // Every uid, as text; hex ones in no set order.
  template <class Fn>
  void forEach(Fn&& fn) const {
    hex_.forEach([&fn](const HexUid& uid, const compact_detail::Nothing&) { fn(textOf(uid)); });
    for (const QString& uid : other_) fn(uid);
  }

 private:
  compact_detail::FlatTable<HexUid, compact_detail::Nothing, compact_detail::HexUidHash> hex_;
  std::set<QString> other_;
};

// Record versions: a uid with its stamp in milliseconds.
class CompactVersionSet {
 public:
  // True when it was not in the set.
  bool insert(const QString& uid, std::uint64_t millis);
  [[nodiscard]] std::size_t size() const noexcept { return hex_.size() + other_.size(); }

 private:
  compact_detail::FlatTable<compact_detail::HexVersion, compact_detail::Nothing, compact_detail::HexVersionHash> hex_;
  std::set<std::pair<QString, std::uint64_t>> other_;
};

// A map from record uid to a small value.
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
  compact_detail::FlatTable<HexUid, Value, compact_detail::HexUidHash> hex_;
  std::map<QString, Value> other_;
};

}  // namespace pv
