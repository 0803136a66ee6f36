// Key escrow blobs from the cloud: any bytes as a blob's fields, and a
// minted blob with one byte or integer altered, restored with a cheap
// stand-in for Argon2id that counts its derivations. Restoring never throws.
// A blob whose fields are taken from the input never restores unless the
// program MACed it itself; a minted blob restores to its key only unaltered,
// and every alteration is refused before any derivation. Byte 0 picks the
// reading: even raw fields, odd a minted blob; fuzz_support.h's header is
// not used.
#include <sodium.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/escrow/key_escrow.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

// BLAKE2b of the salt and the secret, counting its calls.
class CountingHash final : public pv::PasswordHash {
 public:
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t, std::size_t) const override {
    QByteArray input(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size()));
    input.append(secret);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
    calls.fetch_add(1);
  }
  mutable std::atomic<int> calls{0};
};

// Reads the input front to back; past its end every read is zero or empty.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  QByteArray bytes(std::size_t count) {
    const std::size_t taken = std::min(count, size - std::min(at, size));
    QByteArray out(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(taken));
    at += taken;
    return out;
  }
  std::int64_t integer() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
    return static_cast<std::int64_t>(value);
  }
};

pv::KeyEscrowPurpose purposeOf(std::uint8_t byte) { return static_cast<pv::KeyEscrowPurpose>(byte % 3); }

// The MAC a holder of `code` would give the blob's fields.
QByteArray macOf(const pv::Sodium& sodium, const pv::KeyEscrowBlob& blob, pv::KeyEscrowPurpose purpose,
                 const QByteArray& code) {
  pv::ByteWriter keyMessage;
  keyMessage.textUtf8("pv-key-escrow-mac.v1").bytes(blob.salt).text(pv::keyEscrowPurposeLabel(purpose));
  pv::SecretBytes macKey(32);
  sodium.blake2bInto(macKey.span(), keyMessage.data(),
                     {reinterpret_cast<const unsigned char*>(code.constData()), 32});
  pv::ByteWriter message;
  message.u16(1)
      .u16(static_cast<std::uint16_t>(blob.kdfParamsVersion))
      .u32(static_cast<std::uint32_t>(blob.keyVersion))
      .text(pv::keyEscrowPurposeLabel(purpose))
      .bytes(blob.salt)
      .bytes(blob.wrapped);
  return sodium.authenticate(message.data(), macKey.span());
}

void rawFields(Reader& in) {
  auto hash = std::make_shared<CountingHash>();
  const pv::Sodium sodium(std::make_shared<pv::CountingRandom>(), hash);
  pv::KeyEscrowBlob blob;
  const std::uint8_t shape = in.byte();
  blob.v = (shape & 1) ? in.integer() : 1;
  blob.kdfParamsVersion = (shape & 2) ? in.integer() : 2;
  blob.keyVersion = (shape & 4) ? in.integer() : in.byte();
  const bool remac = (shape & 8) != 0;
  const pv::KeyEscrowPurpose purpose = purposeOf(in.byte());
  const QByteArray code = in.bytes(in.byte() % 40);
  blob.salt = in.bytes(in.byte() % 20);
  blob.wrapped = in.bytes(in.byte() % 100);
  blob.mac = in.bytes(32);
  const bool fits = blob.kdfParamsVersion >= 0 && blob.kdfParamsVersion <= 0xffff && blob.keyVersion >= 0 &&
                    blob.keyVersion <= 0xffffffffLL;
  if (remac && code.size() == 32 && fits) blob.mac = macOf(sodium, blob, purpose, code);
  const QString shown = QString::fromLatin1(blob.wrapped.toHex());

  const pv::KeyEscrowRestoreResult result =
      pv::restoreKeyFromEscrow(sodium, blob, purpose, pv::SecretBytes::copyOf(code));
  if (const auto* restored = std::get_if<pv::KeyEscrowRestored>(&result)) {
    check(remac, "a blob restored without a MAC of ours", shown);
    check(restored->key.size() == 32 && restored->keyVersion == blob.keyVersion, "a restored key out of shape",
          shown);
  } else {
    check(!std::get<pv::KeyEscrowQuarantined>(result).reason.isEmpty(), "a refusal without a reason", shown);
  }
  check(hash->calls.load() <= 1, "more than one derivation", shown);
  if (!remac) check(hash->calls.load() == 0, "a derivation for a blob that no MAC vouches for", shown);
}

void mintedAndAltered(Reader& in) {
  auto hash = std::make_shared<CountingHash>();
  const pv::Sodium sodium(std::make_shared<pv::CountingRandom>(), hash);
  const QByteArray key = in.bytes(32).leftJustified(32, '\0');
  const QByteArray code = in.bytes(32).leftJustified(32, '\x01');
  const auto keyVersion = static_cast<std::uint32_t>(in.integer());
  const pv::KeyEscrowPurpose purpose = purposeOf(in.byte());
  pv::KeyEscrowBlob blob =
      pv::mintKeyEscrowBlob(sodium, pv::SecretBytes::copyOf(key), keyVersion, purpose, pv::SecretBytes::copyOf(code));
  const pv::KeyEscrowBlob minted = blob;

  const std::uint8_t which = in.byte();
  const std::uint8_t position = in.byte();
  const auto change = static_cast<char>(in.byte());
  const auto alter = [&](QByteArray& bytes) {
    if (!bytes.isEmpty()) bytes[position % bytes.size()] = static_cast<char>(bytes[position % bytes.size()] ^ change);
  };
  switch (which % 9) {
    case 0: alter(blob.salt); break;
    case 1: alter(blob.wrapped); break;
    case 2: alter(blob.mac); break;
    case 3: blob.v += change; break;
    case 4: blob.kdfParamsVersion += change; break;
    case 5: blob.keyVersion += change; break;
    case 6: blob.wrapped.truncate(position % 73); break;
    case 7: blob.salt.append(change); break;
    default: break;
  }
  const pv::KeyEscrowPurpose asked = (which & 0x80) ? purposeOf(in.byte()) : purpose;
  const bool unchanged = blob == minted && asked == purpose;
  const QString shown = QString::number(which % 9);

  const int before = hash->calls.load();
  const pv::KeyEscrowRestoreResult result =
      pv::restoreKeyFromEscrow(sodium, blob, asked, pv::SecretBytes::copyOf(code));
  const auto* restored = std::get_if<pv::KeyEscrowRestored>(&result);
  check((restored != nullptr) == unchanged, "a minted blob restored altered, or refused unaltered", shown);
  if (restored) check(restored->key.equals(key), "a minted blob restored another key", shown);
  check(hash->calls.load() - before == (unchanged ? 1 : 0), "an altered blob cost a derivation", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    Reader in{data, size};
    if (in.byte() % 2 == 0) {
      rawFields(in);
    } else {
      mintedAndAltered(in);
    }
  });
  return 0;
}
