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

// The ASCII digits and letters of `text`, upper-cased, into `out`.
void normalizeInto(std::string& out, const QString& text) {
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit >= 'a' && unit <= 'z') {
      out.push_back(static_cast<char>(unit - 'a' + 'A'));
    } else if ((unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')) {
      out.push_back(static_cast<char>(unit));
    }
  }
}

// Normalised characters: the data characters of `byteLength` bytes, all in
// the alphabet, and the check character of their sum.
bool checksumValid(const std::string& characters, qsizetype byteLength) {
  // Every byte takes at least one character: this bounds the length first.
  if (byteLength < 0 || byteLength > static_cast<qsizetype>(characters.size())) return false;
  const std::size_t dataCharacters = static_cast<std::size_t>((8 * byteLength + 4) / 5);
  if (characters.size() != dataCharacters + 1) return false;
  int sum = 0;
  for (std::size_t i = 0; i < dataCharacters; ++i) {
    const int value = alphabetValue(characters[i]);
    if (value < 0) return false;
    sum += value;
  }
  return alphabetValue(characters.back()) == sum % 32;
}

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

QString normalizeRecoveryCode(const QString& text) {
  std::string characters;
  const WipedOnExit wipeCharacters{characters};
  normalizeInto(characters, text);
  return QString::fromLatin1(characters.data(), static_cast<qsizetype>(characters.size()));
}

bool recoveryCodeChecksumValid(const QString& text, qsizetype byteLength) {
  std::string characters;
  const WipedOnExit wipeCharacters{characters};
  normalizeInto(characters, text);
  return checksumValid(characters, byteLength);
}

std::optional<QByteArray> decodeRecoveryCode(const QString& text, qsizetype byteLength) {
  std::string characters;
  const WipedOnExit wipeCharacters{characters};
  normalizeInto(characters, text);
  if (!checksumValid(characters, byteLength)) return std::nullopt;

  const std::size_t dataCharacters = characters.size() - 1;
  QByteArray bytes(byteLength, '\0');
  unsigned buffer = 0;
  int held = 0;
  qsizetype written = 0;
  for (std::size_t i = 0; i < dataCharacters; ++i) {
    buffer = (buffer << kBitsPerCharacter) | static_cast<unsigned>(alphabetValue(characters[i]));
    held += kBitsPerCharacter;
    if (held >= 8) {
      held -= 8;
      bytes[written++] = static_cast<char>((buffer >> held) & 0xffU);
      buffer &= (1U << held) - 1U;
    }
  }
  // What is left over is the padding, which must be zero.
  const bool canonical = held < 8 && buffer == 0 && written == byteLength;
  buffer = 0;
  if (!canonical) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pv
