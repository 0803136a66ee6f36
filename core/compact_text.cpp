#include "core/compact_text.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pv {
namespace {

constexpr std::size_t kHeader = sizeof(std::uint32_t);
constexpr std::uint32_t kUtf16 = 1;
constexpr std::size_t kInlineChars = 7;
static_assert(sizeof(std::uintptr_t) == 8, "the inline form needs a 64-bit word");

std::uintptr_t allocateCell(std::size_t chars, bool utf16) {
  if (chars > (UINT32_MAX >> 1)) throw std::bad_alloc();
  void* cell = std::malloc(kHeader + chars * (utf16 ? 2 : 1));  // NOLINT: a sized cell
  if (cell == nullptr) throw std::bad_alloc();
  const std::uint32_t header = static_cast<std::uint32_t>(chars << 1) | (utf16 ? kUtf16 : 0);
  std::memcpy(cell, &header, kHeader);
  return reinterpret_cast<std::uintptr_t>(cell);  // NOLINT: malloc's alignment leaves the low bit clear
}

char* payloadOf(std::uintptr_t word) { return reinterpret_cast<char*>(word) + kHeader; }  // NOLINT

std::uint32_t headerOf(std::uintptr_t word) {
  std::uint32_t header = 0;
  std::memcpy(&header, reinterpret_cast<const void*>(word), kHeader);  // NOLINT
  return header;
}

bool isInline(std::uintptr_t word) { return (word & 1U) != 0; }

std::uintptr_t latin1Word(const char* chars, std::size_t n) {
  if (n <= kInlineChars) {
    std::uintptr_t word = (std::uintptr_t{n} << 1) | 1U;
    for (std::size_t i = 0; i < n; ++i) word |= std::uintptr_t{static_cast<unsigned char>(chars[i])} << (8 * (i + 1));
    return word;
  }
  const std::uintptr_t word = allocateCell(n, false);
  std::memcpy(payloadOf(word), chars, n);
  return word;
}

}  // namespace

CompactText::CompactText(QStringView text) {
  if (text.isEmpty()) return;
  const auto n = static_cast<std::size_t>(text.size());
  const char16_t* units = text.utf16();
  if (std::all_of(units, units + n, [](char16_t c) { return c < 0x100; })) {
    if (n <= kInlineChars) {
      char chars[kInlineChars];
      for (std::size_t i = 0; i < n; ++i) chars[i] = static_cast<char>(units[i]);
      word_ = latin1Word(chars, n);
      return;
    }
    word_ = allocateCell(n, false);
    char* out = payloadOf(word_);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(units[i]);
    return;
  }
  word_ = allocateCell(n, true);
  std::memcpy(payloadOf(word_), units, n * sizeof(char16_t));
}

CompactText CompactText::fromUtf8(std::string_view bytes) {
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return CompactText(QStringView(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  }
  // ASCII, the usual case: its bytes are its Latin-1.
  CompactText made;
  if (!bytes.empty()) made.word_ = latin1Word(bytes.data(), bytes.size());
  return made;
}

CompactText::CompactText(const CompactText& other) {
  if (other.word_ == 0 || isInline(other.word_)) {
    word_ = other.word_;
    return;
  }
  const std::uint32_t header = headerOf(other.word_);
  const std::size_t chars = header >> 1;
  word_ = allocateCell(chars, (header & kUtf16) != 0);
  std::memcpy(payloadOf(word_), payloadOf(other.word_), chars * ((header & kUtf16) != 0 ? 2 : 1));
}

CompactText& CompactText::operator=(const CompactText& other) {
  if (this != &other) *this = CompactText(other);
  return *this;
}

CompactText& CompactText::operator=(CompactText&& other) noexcept {
  if (this != &other) {
    release();
    word_ = other.word_;
    other.word_ = 0;
  }
  return *this;
}

CompactText::~CompactText() { release(); }

void CompactText::release() noexcept {
  if (word_ != 0 && !isInline(word_)) std::free(reinterpret_cast<void*>(word_));  // NOLINT: the cell's own allocation
  word_ = 0;
}

CompactText::Shape CompactText::shape(char (&inline_)[8]) const noexcept {
  if (word_ == 0) return {};
  if (isInline(word_)) {
    const std::size_t n = (word_ >> 1) & 7U;
    for (std::size_t i = 0; i < n; ++i) inline_[i] = static_cast<char>((word_ >> (8 * (i + 1))) & 0xFFU);
    return {inline_, nullptr, static_cast<qsizetype>(n)};
  }
  const std::uint32_t header = headerOf(word_);
  const auto n = static_cast<qsizetype>(header >> 1);
  if ((header & kUtf16) != 0) return {nullptr, reinterpret_cast<const char16_t*>(payloadOf(word_)), n};  // NOLINT
  return {payloadOf(word_), nullptr, n};
}

qsizetype CompactText::size() const noexcept {
  if (word_ == 0) return 0;
  if (isInline(word_)) return static_cast<qsizetype>((word_ >> 1) & 7U);
  return static_cast<qsizetype>(headerOf(word_) >> 1);
}

QString CompactText::toString() const {
  char room[8];
  const Shape s = shape(room);
  if (s.utf16 != nullptr) return QString(reinterpret_cast<const QChar*>(s.utf16), s.size);  // NOLINT: the same units
  return QLatin1StringView(s.latin1, s.size).toString();
}

void CompactText::appendTo(QString& out) const {
  char room[8];
  const Shape s = shape(room);
  if (s.utf16 != nullptr) {
    out.append(QStringView(s.utf16, s.size));
  } else if (s.size > 0) {
    out.append(QLatin1StringView(s.latin1, s.size));
  }
}

bool operator==(const CompactText& a, QStringView b) noexcept {
  char room[8];
  const CompactText::Shape s = a.shape(room);
  if (s.utf16 != nullptr) return QStringView(s.utf16, s.size) == b;
  return QLatin1StringView(s.latin1, s.size) == b;
}

bool operator==(const CompactText& a, QLatin1StringView b) noexcept {
  char room[8];
  const CompactText::Shape s = a.shape(room);
  if (s.utf16 != nullptr) return QStringView(s.utf16, s.size) == b;
  return QLatin1StringView(s.latin1, s.size) == b;
}

bool operator==(const CompactText& a, const CompactText& b) noexcept {
  if (a.word_ == b.word_) return true;
  char room[8];
  const CompactText::Shape s = b.shape(room);
  if (s.utf16 != nullptr) return a == QStringView(s.utf16, s.size);
  return a == QLatin1StringView(s.latin1, s.size);
}

std::size_t qHash(const CompactText& text, std::size_t seed) { return qHash(text.toString(), seed); }

}  // namespace pv
