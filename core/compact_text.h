// Text held by the million: one word where a QString takes three. The empty
// text allocates nothing, text of up to seven Latin-1 characters lies in the
// word itself, and longer text takes one allocation of a byte a character
// where Latin-1 holds it (two bytes otherwise). Converts to a QString (a
// copy) where one is needed. Copies are deep: the records that hold it are
// copied only when a chunk of a list is patched.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pv {

class CompactText {
 public:
  CompactText() noexcept = default;
  CompactText(QStringView text);  // NOLINT(google-explicit-constructor)
  CompactText(const QString& text) : CompactText(QStringView(text)) {}  // NOLINT(google-explicit-constructor)
  // UTF-8 as QString::fromUtf8 reads it.
  [[nodiscard]] static CompactText fromUtf8(std::string_view bytes);

  CompactText(const CompactText& other);
  CompactText(CompactText&& other) noexcept : word_(other.word_) { other.word_ = 0; }
  CompactText& operator=(const CompactText& other);
  CompactText& operator=(CompactText&& other) noexcept;
  ~CompactText();

  [[nodiscard]] bool isEmpty() const noexcept { return word_ == 0; }
  [[nodiscard]] qsizetype size() const noexcept;
  [[nodiscard]] QString toString() const;
  operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)
  void appendTo(QString& out) const;

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept;
  friend bool operator==(const CompactText& a, QStringView b) noexcept;
  friend bool operator==(const CompactText& a, const QString& b) noexcept { return a == QStringView(b); }
  friend bool operator==(const CompactText& a, QLatin1StringView b) noexcept;

 private:
  // The characters as Latin-1 or as UTF-16, whichever this holds.
  struct Shape {
    const char* latin1 = nullptr;
    const char16_t* utf16 = nullptr;
    qsizetype size = 0;
  };
  [[nodiscard]] Shape shape(char (&inline_)[8]) const noexcept;
  void release() noexcept;

  // 0: empty; low bit set: inline, the length in bits 1-3 and the
  // characters in bytes 1-7; otherwise a cell: a 32-bit header (the length,
  // shifted, over a UTF-16 flag), then the characters.
  std::uintptr_t word_ = 0;
};

std::size_t qHash(const CompactText& text, std::size_t seed = 0);

}  // namespace pv
