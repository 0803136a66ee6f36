// The legacy data file's outer layers: the 512-byte framing, the 992-byte
// header and the stored payload; the records every later stage shares.
// Pure functions of the bytes; safe on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/error.h"

namespace pv {

class SecretBytes;

enum class PvkProblem { notPvk, damaged, unsupportedType, needsPassword, needsHost, wrongPassword, wrongHost };

[[nodiscard]] const char* pvkProblemName(PvkProblem problem);
// The sentence shown for the problem.
[[nodiscard]] const char* pvkProblemSentence(PvkProblem problem);

// Thrown by every stage up to the plain object store.
class PvkException : public Error {
 public:
  explicit PvkException(PvkProblem problem);
  [[nodiscard]] PvkProblem problem() const noexcept { return problem_; }

 private:
  PvkProblem problem_;
};

using PvkHash = std::array<unsigned char, 32>;

// True when any byte is not zero: a 32-byte header field is then present.
[[nodiscard]] bool pvkNonZero(QByteArrayView bytes);

struct PvkHeader {
  static constexpr std::uint32_t kPasswordBit = 0x100;
  static constexpr std::uint32_t kHostBit = 0x400;

  std::uint32_t payloadLength = 0;
  std::uint32_t typeAndFlags = 0;
  std::uint32_t plainLength = 0;
  std::uint32_t saveCount = 0;
  PvkHash seed{};
  PvkHash plainHash{};
  PvkHash payloadHash{};
  PvkHash salt{};
  PvkHash passwordHash{};
  PvkHash hostHash{};

  [[nodiscard]] int type() const { return static_cast<int>(typeAndFlags & 0xFFu); }
  [[nodiscard]] bool passwordBit() const { return (typeAndFlags & kPasswordBit) != 0; }
  [[nodiscard]] bool hostBit() const { return (typeAndFlags & kHostBit) != 0; }
  [[nodiscard]] bool hasPayloadHash() const;
  [[nodiscard]] bool hasPasswordHash() const;
  [[nodiscard]] bool hasHostHash() const;
  // For diagnostics only.
  [[nodiscard]] QString toString() const;
};

struct PvkFile {
  PvkHeader header;
  QByteArray payload;  // exactly header.payloadLength bytes
};

// The secrets offered for one opening attempt. Held in wiped, guarded
// memory; copies share the same bytes. The text form never shows them.
class PvkSecrets {
 public:
  PvkSecrets() = default;
  PvkSecrets(std::optional<QStringView> password, std::optional<QStringView> computerName);

  // Views into the held bytes, valid while this object (or a copy) lives.
  [[nodiscard]] std::optional<QStringView> password() const;
  [[nodiscard]] std::optional<QStringView> computerName() const;
  [[nodiscard]] static QString toString() { return QStringLiteral("PvkSecrets(<hidden>)"); }

 private:
  std::shared_ptr<const SecretBytes> password_;
  std::shared_ptr<const SecretBytes> computerName_;
};

inline constexpr int kPvkFrameSize = 512;
inline constexpr int kPvkFrameHeaderSize = 16;
inline constexpr int kPvkHeaderSize = 992;
inline constexpr std::uint32_t kPvkMaxPlainLength = 64u * 1024u * 1024u;
inline constexpr unsigned char kPvkMagic[8] = {0x50, 0x56, 0x4B, 0x46, 0x49, 0x4C, 0x45, 0x1A};

// At least 16 bytes that begin with the magic; nothing else is examined.
[[nodiscard]] bool looksLikePvk(QByteArrayView bytes);

// The whole file in memory. Throws PvkException.
[[nodiscard]] PvkFile parsePvk(QByteArrayView bytes);

}  // namespace pv
