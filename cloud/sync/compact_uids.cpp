#include "cloud/sync/compact_uids.h"

#include <cstring>

namespace pv {
namespace {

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

namespace compact_detail {

std::uint64_t hashOf(const HexUid& uid, std::uint64_t salt) noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, uid.bytes.data(), 8);
  std::memcpy(&b, uid.bytes.data() + 8, 8);
  // Uids are random, but not every writer's are: mix all of it.
  std::uint64_t h = a ^ (b * 0x9e3779b97f4a7c15ULL) ^ (salt * 0xc2b2ae3d27d4eb4fULL);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

}  // namespace compact_detail

bool CompactUidSet::insert(const QString& uid) {
  if (const std::optional<HexUid> hex = hexUidOf(uid)) return hex_.tryEmplace(*hex, {}).second;
  return other_.insert(uid).second;
}

bool CompactUidSet::contains(const QString& uid) const {
  if (const std::optional<HexUid> hex = hexUidOf(uid)) return hex_.find(*hex) != nullptr;
  return other_.contains(uid);
}

bool CompactVersionSet::insert(const QString& uid, std::uint64_t millis) {
  if (const std::optional<HexUid> hex = hexUidOf(uid)) {
    return hex_.tryEmplace(compact_detail::HexVersion{*hex, millis}, {}).second;
  }
  return other_.emplace(uid, millis).second;
}

}  // namespace pv
