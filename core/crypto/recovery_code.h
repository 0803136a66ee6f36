// The text form of a recovery code: its bytes in a 32-letter alphabet that
// leaves out I, L, O and U, a check character, and groups of five joined by
// "-". Pure; safe on any thread. The bytes and their text are secrets: no
// exception is thrown, nothing is logged, and the working copies are wiped;
// a caller wipes the text and bytes it is handed back.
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

// The text upper-cased with every character other than 0-9 and A-Z removed.
// Only ASCII letters change case: a letter outside ASCII is dropped, never
// turned into one of the alphabet.
[[nodiscard]] QString normalizeRecoveryCode(const QString& text);

// Whether the normalised text is (8n + 4) / 5 data characters of the alphabet
// for n = `byteLength` followed by their check character. Says nothing of the
// padding bits; false for a negative length.
[[nodiscard]] bool recoveryCodeChecksumValid(const QString& text, qsizetype byteLength);

// The `byteLength` bytes of a recovery code text whose checksum is valid and
// whose padding bits are zero; none otherwise.
[[nodiscard]] std::optional<QByteArray> decodeRecoveryCode(const QString& text, qsizetype byteLength);

}  // namespace pv
