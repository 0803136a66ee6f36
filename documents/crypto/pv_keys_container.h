// The key-slot sidecar beside an encrypted document (the document's path with
// ".pvkeys" appended): the document id and the document key wrapped under
// each secret that may open it. Values are immutable; the reader, the writer
// and the slot functions hold no state and touch no files; safe on any thread.
// No exception text ever holds a key, a secret or a wrapped key.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>
#include <cstdint>
#include <string>

#include "core/error.h"

namespace pv {

class SecretBytes;
class Sodium;

// A sidecar that cannot be read or a slot that cannot be opened. Its text is
// "PvKeysException: " followed by the message.
class PvKeysException : public Error {
 public:
  explicit PvKeysException(const std::string& message);
  [[nodiscard]] const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Only for a container version other than the one this build reads, so that
// an older sidecar can be told apart from a damaged one.
class PvKeysVersionException : public PvKeysException {
 public:
  using PvKeysException::PvKeysException;
};

// What secret opens a slot; the value is the slot's type byte.
enum class SlotType : std::uint8_t { password = 1, device = 2, recoveryCode = 3, cloudEscrow = 4 };

// "SlotType.password", "SlotType.recoveryCode", ...
[[nodiscard]] std::string qualifiedName(SlotType type);

using DocumentId = std::array<unsigned char, 16>;
using KdfSalt = std::array<unsigned char, 16>;
using WrapNonce = std::array<unsigned char, 24>;

// One wrapped copy of the document key.
struct KeySlot {
  SlotType slotType = SlotType::password;
  std::uint8_t kdfParamsVersion = 0;  // not checked until the slot is opened
  KdfSalt salt{};
  std::uint8_t wrapAlgId = 0;         // 1 and 2: XChaCha20-Poly1305
  WrapNonce nonce{};
  QByteArray wrappedKey;              // sealed key and tag; at most 255 bytes

  bool operator==(const KeySlot&) const = default;
};

class PvKeysContainer {
 public:
  static constexpr std::uint8_t kVersion = 2;

  // Throws ArgumentValueError for more than 255 slots ("slots.count") or a
  // wrapped key longer than 255 bytes ("wrappedKey.length"): the file holds
  // both as one byte.
  PvKeysContainer(const DocumentId& documentId, QList<KeySlot> keySlots);

  [[nodiscard]] std::uint8_t version() const noexcept { return kVersion; }
  [[nodiscard]] const DocumentId& documentId() const noexcept { return documentId_; }
  // The slots in file order ("slots" is a Qt keyword).
  [[nodiscard]] const QList<KeySlot>& keySlots() const noexcept { return slots_; }

  // The file's bytes.
  [[nodiscard]] QByteArray serialize() const;
  // Reads a sidecar file's bytes; bytes after the last slot are ignored.
  // Throws PvKeysVersionException for another container version and
  // PvKeysException for every other fault; never anything else.
  [[nodiscard]] static PvKeysContainer deserialize(QByteArrayView bytes);

  // What every slot's seal is bound to: the header and each slot's
  // parameters, without the wrapped keys.
  [[nodiscard]] QByteArray associatedData() const;

  bool operator==(const PvKeysContainer&) const = default;

 private:
  DocumentId documentId_;
  QList<KeySlot> slots_;
};

// A container with a password slot and a recovery-code slot, in that order,
// each wrapping the document key under fresh random salt and nonce. Throws
// ArgumentValueError ("documentId.length", "documentKey.length",
// "recoveryCode.length", with the actual length) for wrong sizes.
[[nodiscard]] PvKeysContainer buildPvKeysContainer(const Sodium& sodium, QByteArrayView documentId,
                                                   QByteArrayView documentKey, QByteArrayView passwordBytes,
                                                   QByteArrayView recoveryCodeBytes);

// The document key from the first slot of the type, opened with the secret
// (password bytes, or the recovery code's 15 raw bytes). Throws
// PvKeysException when there is no such slot or its parameter version or
// wrap algorithm is unknown, and DecryptionFailedException when the secret is
// wrong or the container was altered.
[[nodiscard]] SecretBytes unwrapDocumentKey(const Sodium& sodium, const PvKeysContainer& container,
                                            QByteArrayView secret, SlotType type);

}  // namespace pv
