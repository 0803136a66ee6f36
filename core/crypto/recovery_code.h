// The text form of a recovery code: its bytes in a 32-letter alphabet that
// leaves out I, L, O and U, a check character, and groups of five joined by
// "-". Pure; safe on any thread. The bytes and their text are secrets: no
// exception is thrown and nothing is logged.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace pv {

// "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
inline constexpr char kRecoveryCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The bits of `bytes`, most significant first, padded with zero bits to a
// multiple of five, one character per five bits, then the character at the
// sum of all character values modulo 32, split into groups of five joined by
// "-". Fifteen bytes give five groups.
[[nodiscard]] QString encodeRecoveryCode(QByteArrayView bytes);

// The `byteLength` bytes of a recovery code text. Case and every character
// outside 0-9 and A-Z are ignored; what remains must be exactly
// (8n + 4) / 5 + 1 characters of the alphabet with a matching check character
// and zero padding bits. None otherwise, or for a negative length.
[[nodiscard]] std::optional<QByteArray> decodeRecoveryCode(const QString& text, qsizetype byteLength);

}  // namespace pv
