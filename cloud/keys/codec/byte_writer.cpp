#include "cloud/keys/codec/byte_writer.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "core/error.h"

namespace pv {
namespace {

template <class T>
void appendBigEndian(QByteArray& out, T value) {
  char buf[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    buf[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * (sizeof(T) - 1 - i))));
  }
  out.append(buf, static_cast<qsizetype>(sizeof(T)));
}

std::uint32_t fieldLength(const char* field, qsizetype size) {
  if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::uint32_t>::max())
    throw ArgumentValueError(field, "must fit a u32 length", std::to_string(size));
  return static_cast<std::uint32_t>(size);
}

void appendField(QByteArray& out, const char* field, const char* data, qsizetype size) {
  appendBigEndian(out, fieldLength(field, size));
  out.append(data, size);
}

}  // namespace

ByteWriter& ByteWriter::u8(std::uint8_t value) {
  bytes_.append(static_cast<char>(value));
  return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t value) {
  appendBigEndian(bytes_, value);
  return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t value) {
  appendBigEndian(bytes_, value);
  return *this;
}

ByteWriter& ByteWriter::u64(std::uint64_t value) {
  appendBigEndian(bytes_, value);
  return *this;
}

ByteWriter& ByteWriter::text(QStringView text) {
  addLengthPrefixedUtf8(bytes_, text);
  return *this;
}

ByteWriter& ByteWriter::textUtf8(std::string_view utf8) {
  appendField(bytes_, "text.length", utf8.data(), static_cast<qsizetype>(utf8.size()));
  return *this;
}

ByteWriter& ByteWriter::bytes(QByteArrayView bytes) {
  appendField(bytes_, "bytes.length", bytes.data(), bytes.size());
  return *this;
}

ByteWriter& ByteWriter::decimal(std::int64_t value) {
  const QByteArray digits = decimalText(value);
  appendField(bytes_, "text.length", digits.constData(), digits.size());
  return *this;
}

ByteWriter& ByteWriter::raw(QByteArrayView bytes) {
  bytes_.append(bytes);
  return *this;
}

void addLengthPrefixedUtf8(QByteArray& buffer, QStringView text) {
  // Uids and labels are ASCII: written in place, without a UTF-8 copy.
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
    appendBigEndian(buffer, fieldLength("text.length", text.size()));
    const qsizetype start = buffer.size();
    buffer.resize(start + text.size());
    char* out = buffer.data() + start;
    for (const QChar c : text) *out++ = static_cast<char>(c.unicode());
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  appendField(buffer, "text.length", utf8.constData(), utf8.size());
}

QByteArray lengthPrefixedUtf8(QStringView text) {
  QByteArray field;
  addLengthPrefixedUtf8(field, text);
  return field;
}

QByteArray decimalText(std::int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return QByteArray(buf, static_cast<qsizetype>(result.ptr - buf));
}

}  // namespace pv
