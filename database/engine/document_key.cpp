#include "database/engine/document_key.h"

#include <sodium.h>

#include "core/error.h"

namespace pv {
namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr qsizetype kKeyBytes = 32;

}  // namespace

WipedText::WipedText(std::size_t reserve) { text_.reserve(reserve); }

WipedText::~WipedText() {
  // The whole capacity: a shorter text may have left digits behind it.
  if (text_.capacity() > 0) sodium_memzero(text_.data(), text_.capacity());
}

std::shared_ptr<const DocumentKey> DocumentKey::fromRaw(const QByteArray& rawKey) {
  if (rawKey.size() != kKeyBytes) {
    throw ArgumentValueError("rawKey.length", "the Document Key must be exactly 32 bytes (256 bits)",
                             std::to_string(rawKey.size()));
  }
  std::shared_ptr<DocumentKey> key(new DocumentKey());
  // Reserved up front so that appending never reallocates and leaves a copy.
  key->hex_.text().reserve(2 * kKeyBytes + 1);
  for (const char byte : rawKey) {
    const auto value = static_cast<unsigned char>(byte);
    key->hex_.text().push_back(kDigits[value >> 4]);
    key->hex_.text().push_back(kDigits[value & 0x0f]);
  }
  return key;
}

std::unique_ptr<WipedText> DocumentKey::keyStatement() const {
  static constexpr char kHead[] = "PRAGMA key = \"x'";
  static constexpr char kTail[] = "'\";";
  auto statement = std::make_unique<WipedText>(sizeof kHead + hex_.text().size() + sizeof kTail);
  statement->text().append(kHead).append(hex_.text()).append(kTail);
  return statement;
}

QString hexText(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out += QLatin1Char(kDigits[value >> 4]);
    out += QLatin1Char(kDigits[value & 0x0f]);
  }
  return out;
}

}  // namespace pv
