// The sidecar's byte layout; every field is whole bytes, nothing between:
//
//   file     := magic version documentId count slot{count} trailing
//   magic    := "PVKEYS"                  6 bytes
//   version  := 0x02                      1 byte
//   documentId                            16 bytes
//   count    := N                         1 byte, 0 to 255
//   slot     := type kdfParams salt wrap nonce length wrapped
//   type     := 1 password | 2 device | 3 recoveryCode | 4 cloudEscrow
//   kdfParams                             1 byte, checked only when opened
//   salt                                  16 bytes
//   wrap     := 1 | 2                     1 byte, both XChaCha20-Poly1305
//   nonce                                 24 bytes
//   length   := L                         1 byte
//   wrapped                               L bytes: ciphertext then tag
//   trailing                              ignored
//
// Associated data of every seal: magic version documentId count, then for
// each slot type kdfParams salt wrap nonce (no length, no wrapped bytes).
// What this build writes: two slots, password then recoveryCode, each with
// kdfParams 2, wrap 1 and 48 wrapped bytes; 24 + 2 * 92 = 208 bytes.
#include "documents/crypto/pv_keys_container.h"

#include <algorithm>

#include "documents/crypto/crypto_params.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

constexpr char kMagic[] = "PVKEYS";
constexpr qsizetype kMagicBytes = 6;
constexpr qsizetype kHeaderBytes = 24;
constexpr std::uint8_t kWrapXChaCha20Poly1305 = 1;
constexpr std::uint8_t kWrapXChaCha20Poly1305Alias = 2;
constexpr qsizetype kRecoveryCodeBytes = 15;
constexpr std::size_t kMaxByteCount = 255;
constexpr char kDowngrade[] = " — hard-fail per CRYPTO_SPEC §1 downgrade defense";

bool isKnownWrap(std::uint8_t wrap) { return wrap == kWrapXChaCha20Poly1305 || wrap == kWrapXChaCha20Poly1305Alias; }

[[noreturn]] void unknownWrap(std::uint8_t wrap) {
  throw PvKeysException("unknown wrap algorithm id " + std::to_string(wrap) + kDowngrade);
}

template <std::size_t N>
void append(QByteArray& out, const std::array<unsigned char, N>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(N));
}

void appendByte(QByteArray& out, std::uint8_t byte) { out.append(static_cast<char>(byte)); }

void appendHeader(QByteArray& out, const DocumentId& documentId, std::size_t count) {
  out.append(kMagic, kMagicBytes);
  appendByte(out, PvKeysContainer::kVersion);
  append(out, documentId);
  appendByte(out, static_cast<std::uint8_t>(count));
}

void appendSlotParameters(QByteArray& out, const KeySlot& slot) {
  appendByte(out, static_cast<std::uint8_t>(slot.slotType));
  appendByte(out, slot.kdfParamsVersion);
  append(out, slot.salt);
  appendByte(out, slot.wrapAlgId);
  append(out, slot.nonce);
}

// Reads forward through the file; running past its end is "truncated".
class Cursor {
 public:
  explicit Cursor(QByteArrayView bytes) : bytes_(bytes) {}

  void need(qsizetype count) const {
    if (bytes_.size() - offset_ < count) throw PvKeysException("truncated .pvkeys container");
  }
  std::uint8_t byte() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[offset_++]);
  }
  template <std::size_t N>
  std::array<unsigned char, N> array() {
    need(static_cast<qsizetype>(N));
    std::array<unsigned char, N> out{};
    std::copy_n(bytes_.data() + offset_, N, reinterpret_cast<char*>(out.data()));
    offset_ += static_cast<qsizetype>(N);
    return out;
  }
  QByteArray take(qsizetype count) {
    need(count);
    QByteArray out(bytes_.data() + offset_, count);
    offset_ += count;
    return out;
  }

 private:
  QByteArrayView bytes_;
  qsizetype offset_ = 0;
};

KeySlot readSlot(Cursor& in) {
  KeySlot slot;
  const std::uint8_t type = in.byte();
  if (type < static_cast<std::uint8_t>(SlotType::password) || type > static_cast<std::uint8_t>(SlotType::cloudEscrow))
    throw PvKeysException("unknown slot type " + std::to_string(type) + kDowngrade);
  slot.slotType = static_cast<SlotType>(type);
  slot.kdfParamsVersion = in.byte();
  slot.salt = in.array<16>();
  slot.wrapAlgId = in.byte();
  if (!isKnownWrap(slot.wrapAlgId)) unknownWrap(slot.wrapAlgId);
  slot.nonce = in.array<24>();
  const std::uint8_t length = in.byte();
  slot.wrappedKey = in.take(length);
  return slot;
}

void requireLength(QByteArrayView bytes, qsizetype expected, const char* field, const char* message) {
  if (bytes.size() != expected) throw ArgumentValueError(field, message, std::to_string(bytes.size()));
}

KeySlot newSlot(const Sodium& sodium, SlotType type) {
  KeySlot slot;
  slot.slotType = type;
  slot.kdfParamsVersion = CryptoParams::kCurrentVersion;
  slot.wrapAlgId = kWrapXChaCha20Poly1305;
  sodium.randomBytes(slot.salt);
  sodium.randomBytes(slot.nonce);
  return slot;
}

QByteArray wrap(const Sodium& sodium, const KeySlot& slot, QByteArrayView secret, QByteArrayView documentKey,
                const QByteArray& associatedData) {
  const SecretBytes wrappingKey = deriveKeyArgon2id(sodium, slot.kdfParamsVersion, secret, slot.salt);
  return sodium.sealXChaCha20Poly1305(documentKey, associatedData, slot.nonce, wrappingKey.span());
}

}  // namespace

PvKeysException::PvKeysException(const std::string& message)
    : Error("PvKeysException: " + message), message_(message) {}

std::string qualifiedName(SlotType type) {
  switch (type) {
    case SlotType::password:
      return "SlotType.password";
    case SlotType::device:
      return "SlotType.device";
    case SlotType::recoveryCode:
      return "SlotType.recoveryCode";
    case SlotType::cloudEscrow:
      return "SlotType.cloudEscrow";
  }
  return "SlotType." + std::to_string(static_cast<unsigned>(type));
}

PvKeysContainer::PvKeysContainer(const DocumentId& documentId, QList<KeySlot> keySlots)
    : documentId_(documentId), slots_(std::move(keySlots)) {
  if (static_cast<std::size_t>(slots_.size()) > kMaxByteCount)
    throw ArgumentValueError("slots.count", "a .pvkeys container holds at most 255 slots",
                             std::to_string(slots_.size()));
  for (const KeySlot& slot : slots_) {
    if (static_cast<std::size_t>(slot.wrappedKey.size()) > kMaxByteCount)
      throw ArgumentValueError("wrappedKey.length", "a wrapped key is at most 255 bytes",
                               std::to_string(slot.wrappedKey.size()));
  }
}

QByteArray PvKeysContainer::serialize() const {
  QByteArray out;
  appendHeader(out, documentId_, static_cast<std::size_t>(slots_.size()));
  for (const KeySlot& slot : slots_) {
    appendSlotParameters(out, slot);
    appendByte(out, static_cast<std::uint8_t>(slot.wrappedKey.size()));
    out.append(slot.wrappedKey);
  }
  return out;
}

PvKeysContainer PvKeysContainer::deserialize(QByteArrayView bytes) {
  Cursor in(bytes);
  in.need(kMagicBytes);
  if (bytes.first(kMagicBytes) != QByteArrayView(kMagic, kMagicBytes))
    throw PvKeysException("bad .pvkeys magic — not an PVKEYS file");
  in.array<kMagicBytes>();
  const std::uint8_t version = in.byte();
  if (version != kVersion)
    throw PvKeysVersionException("unsupported .pvkeys container version " + std::to_string(version) + kDowngrade);
  in.need(kHeaderBytes - kMagicBytes - 1);
  const DocumentId documentId = in.array<16>();
  const std::uint8_t count = in.byte();
  QList<KeySlot> read;
  read.reserve(count);
  for (int i = 0; i < count; ++i) read.append(readSlot(in));
  if (read.size() == 1 && read.front().slotType == SlotType::cloudEscrow) {
    throw PvKeysException(
        "a cloud-escrow (E) slot may never be the sole slot in a .pvkeys container — hard-fail per CRYPTO_SPEC "
        "§10.1/F2");
  }
  return PvKeysContainer(documentId, std::move(read));
}

QByteArray PvKeysContainer::associatedData() const {
  QByteArray out;
  appendHeader(out, documentId_, static_cast<std::size_t>(slots_.size()));
  for (const KeySlot& slot : slots_) appendSlotParameters(out, slot);
  return out;
}

PvKeysContainer buildPvKeysContainer(const Sodium& sodium, QByteArrayView documentId, QByteArrayView documentKey,
                                     QByteArrayView passwordBytes, QByteArrayView recoveryCodeBytes) {
  requireLength(documentId, static_cast<qsizetype>(DocumentId().size()), "documentId.length",
                "documentId must be exactly 16 bytes");
  requireLength(documentKey, static_cast<qsizetype>(Sodium::kKeyBytes), "documentKey.length",
                "the Document Key must be exactly 32 bytes");
  requireLength(recoveryCodeBytes, kRecoveryCodeBytes, "recoveryCode.length",
                "the recovery code must be exactly 15 bytes");
  DocumentId id{};
  std::copy_n(documentId.data(), id.size(), reinterpret_cast<char*>(id.data()));

  // Salts and nonces are drawn in this order: password salt and nonce, then
  // the recovery slot's.
  KeySlot passwordSlot = newSlot(sodium, SlotType::password);
  KeySlot recoverySlot = newSlot(sodium, SlotType::recoveryCode);
  // The associated data leaves the wrapped keys out, so it is known before
  // either key is sealed.
  const QByteArray associatedData = PvKeysContainer(id, {passwordSlot, recoverySlot}).associatedData();
  passwordSlot.wrappedKey = wrap(sodium, passwordSlot, passwordBytes, documentKey, associatedData);
  recoverySlot.wrappedKey = wrap(sodium, recoverySlot, recoveryCodeBytes, documentKey, associatedData);
  return PvKeysContainer(id, {std::move(passwordSlot), std::move(recoverySlot)});
}

SecretBytes unwrapDocumentKey(const Sodium& sodium, const PvKeysContainer& container, QByteArrayView secret,
                              SlotType type) {
  const auto& all = container.keySlots();
  const auto slot = std::find_if(all.begin(), all.end(), [type](const KeySlot& s) { return s.slotType == type; });
  if (slot == all.end())
    throw PvKeysException("no " + qualifiedName(type) + " slot present in this .pvkeys container");
  CryptoParams::assertKnownArgon2idParamsVersion(slot->kdfParamsVersion);
  if (!isKnownWrap(slot->wrapAlgId)) unknownWrap(slot->wrapAlgId);
  const SecretBytes wrappingKey = deriveKeyArgon2id(sodium, slot->kdfParamsVersion, secret, slot->salt);
  return sodium.openXChaCha20Poly1305(slot->wrappedKey, container.associatedData(), slot->nonce, wrappingKey.span());
}

}  // namespace pv
