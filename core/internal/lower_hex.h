// Lowercase hexadecimal text of bytes, two digits per byte, high digit first.
#pragma once

#include <QString>
#include <span>

namespace pv::internal {

inline QString lowerHex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QString text(static_cast<qsizetype>(bytes.size() * 2), Qt::Uninitialized);
  QChar* out = text.data();
  for (const unsigned char byte : bytes) {
    *out++ = QLatin1Char(kDigits[byte >> 4]);
    *out++ = QLatin1Char(kDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace pv::internal
