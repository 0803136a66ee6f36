// Key-slot sidecar bytes: PvKeysContainer::deserialize of any file. It either
// refuses with a PvKeysException (a PvKeysVersionException exactly when the
// magic is right and the version byte is not 2) or gives a container whose
// written form is the bytes it read, up to the ignored tail, and reads back
// the same. Opening each slot type then ends in the key, a PvKeysException
// or a failed decryption, never anything else. The whole input is the file;
// fuzz_support.h's header bytes are not used.
#include <sodium.h>

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/uid.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;
using pv::fuzz::fail;

// Argon2id at the slots' real cost would allow a handful of inputs a minute;
// the reader and the slot checks do not depend on which hash runs.
class QuickHash final : public pv::PasswordHash {
 public:
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t, std::size_t) const override {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, out.size());
    crypto_generichash_update(&state, salt.data(), salt.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              static_cast<unsigned long long>(secret.size()));
    crypto_generichash_final(&state, out.data(), out.size());
  }
};

const pv::Sodium& sodium() {
  static const pv::Sodium instance(std::make_shared<pv::SodiumSecureRandom>(), std::make_shared<QuickHash>());
  return instance;
}

QString hex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const bool otherVersion = size >= 7 && bytes.first(6) == QByteArrayView("PVKEYS") && data[6] != 2;
  std::optional<pv::PvKeysContainer> read;
  try {
    read = pv::PvKeysContainer::deserialize(bytes);
  } catch (const pv::PvKeysVersionException&) {
    check(otherVersion, "a version refusal of a file of this version", hex(bytes));
    return 0;
  } catch (const pv::PvKeysException& e) {
    check(!otherVersion, "another version refused as damage", hex(bytes));
    check(QByteArrayView(e.what()).startsWith("PvKeysException: "), "a refusal without its prefix",
          QString::fromUtf8(e.what()));
    return 0;
  } catch (const std::exception& e) {
    fail("the reader threw something other than a PvKeysException", QString::fromUtf8(e.what()));
  }
  check(!otherVersion, "another version was read", hex(bytes));

  pv::fuzz::guarded([&] {
    const QByteArray written = read->serialize();
    check(written.size() <= bytes.size() && bytes.first(written.size()) == written,
          "the written form is not the bytes read", hex(bytes) + QStringLiteral(" -> ") + hex(written));
    check(pv::PvKeysContainer::deserialize(written) == *read, "the written form reads back differently", hex(written));
  });

  const pv::SlotType types[] = {pv::SlotType::password, pv::SlotType::device, pv::SlotType::recoveryCode,
                                pv::SlotType::cloudEscrow};
  for (const pv::SlotType type : types) {
    try {
      const pv::SecretBytes key = pv::unwrapDocumentKey(sodium(), *read, QByteArrayView("secret"), type);
      (void)key;
    } catch (const pv::PvKeysException&) {
    } catch (const pv::DecryptionFailedException&) {
    } catch (const std::exception& e) {
      fail("opening a slot threw something else", QString::fromUtf8(e.what()));
    }
  }
  return 0;
}
