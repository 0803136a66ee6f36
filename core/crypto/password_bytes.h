// Document passwords as bytes, and the rules the screens that set a password
// apply. Every password is turned into bytes by passwordBytes alone: white
// space variants become one space, the text is normalised to NFC, and its
// UTF-8 is the result. Pure; safe on any thread. No exception text ever holds
// any part of the password.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/error.h"

namespace pv {

inline constexpr qsizetype kMaxPasswordCodePoints = 1024;

class EmptyPasswordException : public Error {
 public:
  EmptyPasswordException();
};

class UnpairedSurrogatePasswordException : public Error {
 public:
  UnpairedSurrogatePasswordException();
};

class PasswordTooLongException : public Error {
 public:
  explicit PasswordTooLongException(qsizetype codePoints);
  // The number of code points after normalisation.
  [[nodiscard]] qsizetype codePoints() const noexcept { return codePoints_; }

 private:
  qsizetype codePoints_;
};

enum class PasswordSetTimeRefusal { unassignedCodePoint };

// The UTF-8 of the normalised password. Throws EmptyPasswordException for an
// empty text (there is no trimming: spaces count), UnpairedSurrogatePassword-
// Exception for a lone UTF-16 surrogate, and PasswordTooLongException when the
// normalised text has more than kMaxPasswordCodePoints code points.
[[nodiscard]] QByteArray passwordBytes(const QString& password);

// The number of code points of the normalised password (a lone surrogate
// counts as one). Never throws.
[[nodiscard]] qsizetype normalizedPasswordLength(const QString& password);

// unassignedCodePoint when the password, as typed, holds a code point that
// Unicode 17.0 does not assign; otherwise none.
[[nodiscard]] std::optional<PasswordSetTimeRefusal> passwordSetTimeRefusal(const QString& password);

// Whether the password could come out differently when typed again: it is
// not in NFC or NFKC, begins or ends with white space, or holds a space
// variant, an invisible format character or a control character.
[[nodiscard]] bool passwordMightRoundTripDifferently(const QString& password);

}  // namespace pv
