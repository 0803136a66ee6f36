#include "cloud/keys/codec/internal/sealed_fields.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "cloud/keys/codec/internal/json_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv::sealed_fields {

std::optional<std::uint32_t> Reader::u32() noexcept {
  if (remaining() < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes_[static_cast<qsizetype>(at_++)]);
  return value;
}

std::optional<QString> Reader::text() {
  const std::size_t start = at_;
  const std::optional<std::uint32_t> length = u32();
  if (!length || remaining() < *length) {
    at_ = start;
    return std::nullopt;
  }
  const std::string_view utf8(bytes_.data() + at_, *length);
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t step = json_bytes::utf8SequenceLength(utf8, i);
    if (step == 0 || i + step > utf8.size()) {
      at_ = start;
      return std::nullopt;
    }
    i += step;
  }
  at_ += *length;
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

SecretBytes Reader::restAsSecret() const { return SecretBytes::copyOf(bytes_.sliced(static_cast<qsizetype>(at_))); }

std::optional<std::int64_t> parseDecimal(const QString& text) {
  const bool negative = text.startsWith(u'-');
  const qsizetype first = negative ? 1 : 0;
  if (text.size() == first) return std::nullopt;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (qsizetype i = first; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const std::uint64_t digit = c - u'0';
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
}

SecretBytes fieldsThenKey(QByteArrayView fields, const SecretBytes& key) {
  SecretBytes plaintext(static_cast<std::size_t>(fields.size()) + key.size());
  if (!fields.isEmpty()) std::memcpy(plaintext.data(), fields.data(), static_cast<std::size_t>(fields.size()));
  if (!key.empty()) std::memcpy(plaintext.data() + fields.size(), key.data(), key.size());
  return plaintext;
}

void requireKeySize(const char* field, std::size_t size) {
  if (size != Sodium::kKeyBytes) throw ArgumentValueError(field, "must be exactly 32 bytes", std::to_string(size));
}

}  // namespace pv::sealed_fields

namespace pv::sealed_fields {

std::string keyResultText(const char* type, std::size_t keyBytes) {
  return std::string(type) + "(" + std::to_string(keyBytes) + "-byte key)";
}

}  // namespace pv::sealed_fields
