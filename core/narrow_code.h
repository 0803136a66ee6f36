// A code (a type or state number) in the 32 bits that records held by the
// million give it. One beyond them saturates, so that it stays a code
// nobody knows rather than wrapping onto one that is known.
#pragma once

#include <QtGlobal>

#include <limits>

namespace pv {

[[nodiscard]] constexpr qint32 narrowCode(qint64 code) noexcept {
  if (code > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
  if (code < std::numeric_limits<qint32>::min()) return std::numeric_limits<qint32>::min();
  return static_cast<qint32>(code);
}

}  // namespace pv
