#include "core/crypto/recovery_code.h"

#include <sodium.h>

#include <array>
#include <string>

namespace pv {
namespace {

constexpr int kBitsPerCharacter = 5;
constexpr int kGroupLength = 5;

// The value of an alphabet character, or -1.
int alphabetValue(char c) {
  for (int i = 0; i < 32; ++i) {
    if (kRecoveryCodeAlphabet[i] == c) return i;
  }
  return -1;
}

// Wipes a buffer that held code characters or bits once the scope ends.
struct WipedOnExit {
  std::string& text;
  ~WipedOnExit() {
    if (text.capacity() > 0) sodium_memzero(text.data(), text.capacity());
  }
};

}  // namespace

QString encodeRecoveryCode(QByteArrayView bytes) {
  std::string characters;
  const WipedOnExit wipeCharacters{characters};
  characters.reserve(static_cast<std::size_t>((bytes.size() * 8 + 4) / 5 + 1));
  unsigned buffer = 0;
  int held = 0;
  int sum = 0;
  const auto put = [&](unsigned value) {
    characters.push_back(kRecoveryCodeAlphabet[value]);
    sum += static_cast<int>(value);
  };
  for (const char byte : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(byte);
    held += 8;
    while (held >= kBitsPerCharacter) {
      held -= kBitsPerCharacter;
      put((buffer >> held) & 0x1fU);
    }
    buffer &= (1U << held) - 1U;
  }
  if (held > 0) put((buffer << (kBitsPerCharacter - held)) & 0x1fU);
  buffer = 0;
  characters.push_back(kRecoveryCodeAlphabet[sum % 32]);

  QString text;
  text.reserve(static_cast<qsizetype>(characters.size() + characters.size() / kGroupLength));
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0 && i % kGroupLength == 0) text += QLatin1Char('-');
    text += QLatin1Char(characters[i]);
  }
  return text;
}

std::optional<QByteArray> decodeRecoveryCode(const QString& text, qsizetype byteLength) {
  if (byteLength < 0) return std::nullopt;
  std::string characters;
  const WipedOnExit wipeCharacters{characters};
  characters.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit >= 'a' && unit <= 'z') {
      characters.push_back(static_cast<char>(unit - 'a' + 'A'));
    } else if ((unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')) {
      characters.push_back(static_cast<char>(unit));
    }
  }
  const std::size_t dataCharacters = static_cast<std::size_t>((8 * byteLength + 4) / 5);
  if (characters.size() != dataCharacters + 1) return std::nullopt;

  QByteArray bytes(byteLength, '\0');
  unsigned buffer = 0;
  int held = 0;
  int sum = 0;
  qsizetype written = 0;
  bool valid = true;
  for (std::size_t i = 0; i < dataCharacters && valid; ++i) {
    const int value = alphabetValue(characters[i]);
    if (value < 0) {
      valid = false;
      break;
    }
    sum += value;
    buffer = (buffer << kBitsPerCharacter) | static_cast<unsigned>(value);
    held += kBitsPerCharacter;
    if (held >= 8) {
      held -= 8;
      bytes[written++] = static_cast<char>((buffer >> held) & 0xffU);
      buffer &= (1U << held) - 1U;
    }
  }
  // What is left over is the padding, which must be zero.
  if (valid && (held >= 8 || buffer != 0 || written != byteLength)) valid = false;
  if (valid && alphabetValue(characters.back()) != sum % 32) valid = false;
  buffer = 0;
  if (!valid) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pv
