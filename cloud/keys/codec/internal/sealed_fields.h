// Reading and building the plaintexts that are sealed to a box key: text
// fields in order from the start, and whatever follows the last one is the
// key. The key part lives in guarded memory throughout.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/crypto/secret_bytes.h"

namespace pv::sealed_fields {

// Reads from the front of an opened plaintext; never reads past its end.
class Reader {
 public:
  explicit Reader(const SecretBytes& plaintext) noexcept : bytes_(plaintext.view()) {}
  explicit Reader(QByteArrayView bytes) noexcept : bytes_(bytes) {}

  // A u32, or nothing when fewer than four bytes are left.
  [[nodiscard]] std::optional<std::uint32_t> u32() noexcept;
  // A text field: four length bytes, that many bytes, well-formed UTF-8.
  [[nodiscard]] std::optional<QString> text();
  [[nodiscard]] std::size_t remaining() const noexcept { return static_cast<std::size_t>(bytes_.size()) - at_; }
  // The bytes not yet read, as a guarded copy.
  [[nodiscard]] SecretBytes restAsSecret() const;

 private:
  QByteArrayView bytes_;
  std::size_t at_ = 0;
};

// A decimal integer as the writers spell it: an optional "-" and digits,
// within 64 bits.
[[nodiscard]] std::optional<std::int64_t> parseDecimal(const QString& text);

// `fields` followed by the key, in guarded memory.
[[nodiscard]] SecretBytes fieldsThenKey(QByteArrayView fields, const SecretBytes& key);

// Throws ArgumentValueError (`field`, "must be exactly 32 bytes") for a key
// of another size.
void requireKeySize(const char* field, std::size_t size);

}  // namespace pv::sealed_fields

namespace pv::sealed_fields {

// "Type(32-byte key)": how a result that holds a key prints.
[[nodiscard]] std::string keyResultText(const char* type, std::size_t keyBytes);

}  // namespace pv::sealed_fields
