// Row identifiers: a uid is 32 lowercase hexadecimal characters that names a
// row on every device. Random uids for ordinary rows, derived uids for records
// whose identity follows from fixed parts. Stateless; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <span>

#include "core/error.h"

namespace pv {

// A cryptographically secure source of random bytes. Implementations must be
// safe to call from any thread.
class SecureRandom {
 public:
  virtual ~SecureRandom();
  virtual void fill(std::span<unsigned char> bytes) const = 0;
};

// The platform's secure source, through libsodium.
class SodiumSecureRandom final : public SecureRandom {
 public:
  SodiumSecureRandom();  // throws Error when libsodium cannot start
  void fill(std::span<unsigned char> bytes) const override;
};

// Sixteen secure random bytes as 32 hexadecimal digits, high digit first.
[[nodiscard]] QString newUid();
[[nodiscard]] QString newUid(const SecureRandom& random);

// The first 32 hex digits of SHA-256 over the UTF-8 of the prefix and the
// parts joined with U+0000. Throws ArgumentValueError ("parts", "must not
// contain a NUL", the text) when the prefix or a part holds U+0000, since the
// joined form would then be ambiguous.
[[nodiscard]] QString derivedUid(const QString& prefix, const QStringList& parts = {});

}  // namespace pv
