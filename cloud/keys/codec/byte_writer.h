// The byte vocabulary every signed, MACed, hashed or sealed cloud message is
// built from: big-endian u8 to u64, the text field (u32 UTF-8 byte count and
// the bytes), the byte field (u32 count and the bytes) and the decimal field
// (a text field of ASCII decimal digits). A message is the plain
// concatenation of its fields. Values; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <string_view>

namespace pv {

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(qsizetype reserve) { bytes_.reserve(reserve); }

  ByteWriter& u8(std::uint8_t value);
  ByteWriter& u16(std::uint16_t value);
  ByteWriter& u32(std::uint32_t value);
  ByteWriter& u64(std::uint64_t value);
  // Throws ArgumentValueError ("text.length") past 4 GiB of UTF-8.
  ByteWriter& text(QStringView text);
  ByteWriter& textUtf8(std::string_view utf8);
  // Throws ArgumentValueError ("bytes.length") past 4 GiB.
  ByteWriter& bytes(QByteArrayView bytes);
  ByteWriter& decimal(std::int64_t value);
  // Bytes that are already an encoded field, or a fixed-size value.
  ByteWriter& raw(QByteArrayView bytes);

  [[nodiscard]] const QByteArray& data() const noexcept { return bytes_; }
  [[nodiscard]] QByteArray take() noexcept { return std::move(bytes_); }

 private:
  QByteArray bytes_;
};

// Appends one text field to `buffer`.
void addLengthPrefixedUtf8(QByteArray& buffer, QStringView text);
// One text field on its own, for messages assembled from separate fields.
[[nodiscard]] QByteArray lengthPrefixedUtf8(QStringView text);
// "-12", "0", "42": no sign for zero or positives, no leading zeros.
[[nodiscard]] QByteArray decimalText(std::int64_t value);

}  // namespace pv
